# The framework's streaming digest beside one OpenSSL call over the mapped file; the text index beside a linear
# scan, and the bloom filter beside std::unordered_set.
if(TARGET voxletframework)
    voxlet_bench(streaming_hash SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/streaming_hash.cpp LIBS voxletframework)
    if(TARGET bench_streaming_hash)
        voxlet_pkg(bench_streaming_hash PRIVATE libcrypto)
    endif()
    voxlet_bench(text_index SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_index.cpp LIBS voxletframework)
endif()
