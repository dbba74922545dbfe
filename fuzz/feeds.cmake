# Readers of podcast feeds: the feed parser over the platform's XML parser, and its date readers.
if(TARGET voxletframework)
    voxlet_fuzz(podcast_feed SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/podcast_feed.cpp LIBS voxletframework)
    voxlet_fuzz(feed_dates SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/feed_dates.cpp LIBS voxletframework)
endif()
