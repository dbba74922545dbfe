voxlet_bench(grid SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/grid.cpp LIBS voxletframework)
