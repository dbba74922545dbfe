# A show play request through the plug-in beside raw SQLite reading the same episodes from the same library.
if(TARGET voxletplugin AND TARGET podcastlibrarytool)
    voxlet_bench(voice_requests_play SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/voice_requests_play.cpp
        LIBS voxletplugin podcastlibrarytool)
    if(TARGET bench_voice_requests_play)
        voxlet_pkg(bench_voice_requests_play PRIVATE sqlite3)
    endif()
endif()
