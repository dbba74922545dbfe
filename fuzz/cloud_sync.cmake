# Readers of outside input in the cloud sync engine: server responses and synced node payloads.
if(TARGET voxletframework)
    voxlet_fuzz(cloud_sync_response SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cloud_sync_response.cpp LIBS voxletframework)
    voxlet_fuzz(cloud_sync_node SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cloud_sync_node.cpp LIBS voxletframework)
endif()
