voxlet_bench(caches SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/caches.cpp LIBS voxletframework)
if(TARGET bench_caches)
    voxlet_pkg(bench_caches PRIVATE sqlite3 cairo libjpeg)
endif()
