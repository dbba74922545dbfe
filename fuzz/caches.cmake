# Rows of the framework's persistent cache file: the blob reader behind copyCGImageForKey.
if(TARGET voxletframework)
    voxlet_fuzz(cache_rows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cache_rows.cpp LIBS voxletframework)
endif()
