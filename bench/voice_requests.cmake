# The voice path's requests, each beside its baseline, in one program. Every source measures its own paths and
# generates its own fixtures; a new path is one more line in the list. main() comes from benchmark_main, so no
# source defines its own.
set(voice_requests_sources
    ${CMAKE_CURRENT_LIST_DIR}/voice_requests_snapshot.cpp
)
if(TARGET voxletplugin AND TARGET podcastlibrarytool)
    voxlet_bench(voice_requests SOURCES ${voice_requests_sources}
        LIBS voxletplugin podcastlibrarytool benchmark::benchmark_main)
    if(TARGET bench_voice_requests)
        # libplist: the raw reading of the snapshot files; sqlite3: the raw reading of the library database.
        voxlet_pkg(bench_voice_requests PRIVATE libplist-2.0 sqlite3)
    endif()
endif()
