# A user activity handed over from another device, or restored from the system's saved state, comes from outside:
# its saved form is read back into an activity and a play queue.
if(TARGET voxletframework)
    voxlet_fuzz(restored_user_activity SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/restored_user_activity.cpp LIBS voxletframework)
endif()
