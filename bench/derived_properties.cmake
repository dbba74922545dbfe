# The derived-property processor recounting every show of a large library beside one raw SQLite GROUP BY query
# that computes the same counts, in the same run.
if(TARGET voxletpodcasts AND TARGET podcastlibrarytool)
    voxlet_bench(derived_properties SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/derived_properties.cpp
        LIBS voxletpodcasts podcastlibrarytool)
    if(TARGET bench_derived_properties)
        voxlet_pkg(bench_derived_properties PRIVATE sqlite3)
    endif()
endif()
