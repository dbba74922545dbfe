voxlet_bench(layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layout.cpp LIBS voxletplatform)
