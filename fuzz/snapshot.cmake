# The plug-in reads the podcast app's library snapshot and change list from that app's container.
if(TARGET voxletplugin)
    voxlet_fuzz(snapshot_plist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snapshot_plist.cpp LIBS voxletplugin)
endif()
