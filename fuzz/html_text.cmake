# Readers of untrusted HTML: the safe attributed-text conversion and the plain-text stripper.
if(TARGET voxletframework)
    voxlet_fuzz(html_stripping SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/html_stripping.cpp LIBS voxletframework)
endif()
