# Readers of outside input in the annotation engine: synced annotation values merged into a store.
if(TARGET voxletframework)
    voxlet_fuzz(annotation_sync_merge SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/annotation_sync_merge.cpp LIBS voxletframework)
endif()
