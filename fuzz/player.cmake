# A user activity handed over from another device, or restored from the system's saved state, comes from outside:
# its saved form is read back into an activity and a play queue.
if(TARGET voxletframework)
    voxlet_fuzz(restored_user_activity SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/restored_user_activity.cpp LIBS voxletframework)
endif()
# Remote controls are outside the process: any command with any values must answer 0 or 200 and leave the player
# at a position and a speed it can hold.
if(TARGET voxletframework)
    voxlet_fuzz(remote_command_values SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remote_command_values.cpp LIBS voxletframework)
endif()
