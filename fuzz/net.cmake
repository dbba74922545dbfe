# Readers of outside input in the platform's networking: the XML parser.
if(TARGET pf_net)
    voxlet_fuzz(xml_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_parser.cpp LIBS pf_net)
endif()
