# Image data from outside: PNG and JPEG decoding through the drawing layer.
if(TARGET pf_graphics)
    voxlet_fuzz(png_decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/png_decode.cpp LIBS pf_graphics)
    voxlet_fuzz(jpeg_decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_decode.cpp LIBS pf_graphics)
endif()
