# The podcast feed parser into the model beside a bare libxml2 SAX pass over the same bytes.
if(TARGET voxletframework)
    voxlet_bench(feed_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/feed_parser.cpp LIBS voxletframework)
    if(TARGET bench_feed_parser)
        voxlet_pkg(bench_feed_parser PRIVATE libxml-2.0)
    endif()
endif()
