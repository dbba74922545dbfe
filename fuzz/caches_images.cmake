# Image files from outside through the image caches.
if(TARGET voxletframework)
    voxlet_fuzz(cached_image_files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cached_image_files.cpp LIBS voxletframework)
endif()
