voxlet_fuzz(library_plist_contents SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/library_plist_contents.cpp LIBS voxletframework)
voxlet_fuzz(sidecar_merge SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sidecar_merge.cpp LIBS voxletframework)
