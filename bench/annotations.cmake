voxlet_bench(annotations SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/annotations.cpp LIBS voxletframework pf_persistence)
if(TARGET bench_annotations)
    voxlet_pkg(bench_annotations PRIVATE sqlite3)
endif()
