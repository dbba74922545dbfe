voxlet_fuzz(store_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_file.cpp LIBS pf_persistence)
