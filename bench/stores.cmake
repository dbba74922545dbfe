voxlet_bench(stores SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stores.cpp LIBS voxletframework pf_persistence)
if(TARGET bench_stores)
    voxlet_pkg(bench_stores PRIVATE sqlite3)
endif()
