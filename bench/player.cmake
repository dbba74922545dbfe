# The player engine's time observation beside bare platform work doing the same count: periodic time observers over
# an hour of media time against a dispatch timer source, and forcing a boundary against std::upper_bound.
if(TARGET voxletframework)
    voxlet_bench(player SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player.cpp LIBS voxletframework)
endif()
