# The playback queue (universal identifiers and the queue factory) beside the raw SQLite queries on the same library.
if(TARGET voxletpodcasts AND TARGET podcastlibrarytool)
    voxlet_bench(playback_queue SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/playback_queue.cpp
        LIBS voxletpodcasts podcastlibrarytool)
    if(TARGET bench_playback_queue)
        voxlet_pkg(bench_playback_queue PRIVATE sqlite3)
    endif()
endif()
