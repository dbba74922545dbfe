# Image data from outside: PNG and JPEG decoding through the drawing layer, and the image list of placeholders.
if(TARGET pf_graphics)
    voxlet_fuzz(png_decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/png_decode.cpp LIBS pf_graphics)
    voxlet_fuzz(jpeg_decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_decode.cpp LIBS pf_graphics)
    # Image lists: the sizes they claim decide how large a placeholder's image context is.
    voxlet_fuzz(image_manifest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_manifest.cpp
        "${CMAKE_SOURCE_DIR}/tests/support/FontLeakSuppressions.cpp" LIBS pf_graphics)
endif()
