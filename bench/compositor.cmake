voxlet_bench(compositor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/compositor.cpp LIBS voxletplatform)
if(TARGET bench_compositor)
    voxlet_pkg(bench_compositor PRIVATE cairo)
endif()
