voxlet_bench(persistence_predicates SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/persistence_predicates.cpp LIBS pf_persistence pf_runtime pf_foundation)
if(TARGET bench_persistence_predicates)
    voxlet_pkg(bench_persistence_predicates PRIVATE sqlite3)
endif()
