# The cloud sync wire format beside raw libplist and zlib: a request body of 1,000 keys and a response of 1,000
# values.
if(TARGET voxletframework)
    voxlet_bench(cloud_sync SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cloud_sync.cpp LIBS voxletframework)
    if(TARGET bench_cloud_sync)
        voxlet_pkg(bench_cloud_sync PRIVATE libplist-2.0 zlib)
    endif()
endif()
