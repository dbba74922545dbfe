voxlet_bench(persistence SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/persistence.cpp LIBS pf_persistence)
if(TARGET bench_persistence)
    voxlet_pkg(bench_persistence PRIVATE sqlite3)
endif()
