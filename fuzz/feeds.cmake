# Readers of podcast feeds: the feed parser over the platform's XML parser.
if(TARGET voxletframework)
    voxlet_fuzz(podcast_feed SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/podcast_feed.cpp LIBS voxletframework)
endif()
