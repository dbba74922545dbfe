# The query reader and writer of the URL helpers, and the playback-queue identifier reader built on them.
if(TARGET voxletpodcasts)
    voxlet_fuzz(query_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/query_reader.cpp LIBS voxletpodcasts)
endif()
