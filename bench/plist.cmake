voxlet_bench(plist_write SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plist_write.cpp LIBS pf_plist pf_foundation)
if(TARGET bench_plist_write)
    voxlet_pkg(bench_plist_write PRIVATE libplist-2.0)
endif()
