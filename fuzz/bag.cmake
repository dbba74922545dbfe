# The configuration bag reads documents a server sends, and its own cached copy of them.
if(TARGET voxletframework)
    voxlet_fuzz(bag_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bag_document.cpp LIBS voxletframework)
endif()
