voxlet_bench(caches_images SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/caches_images.cpp LIBS voxletframework)
if(TARGET bench_caches_images)
    voxlet_pkg(bench_caches_images PRIVATE cairo libjpeg)
endif()
