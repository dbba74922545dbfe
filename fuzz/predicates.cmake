voxlet_fuzz(predicate_format SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/predicate_format.cpp LIBS pf_persistence pf_runtime pf_foundation)
