voxlet_bench(graphics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics.cpp LIBS voxletframework)
if(TARGET bench_graphics)
    voxlet_pkg(bench_graphics PRIVATE cairo libpng libjpeg)
endif()
