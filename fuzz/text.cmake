# Readers of outside input in the framework's text and data utilities: HTTP dates and raw deflate streams.
if(TARGET voxletframework)
    voxlet_fuzz(http_date SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_date.cpp LIBS voxletframework)
    voxlet_fuzz(inflate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inflate.cpp LIBS voxletframework)
endif()
