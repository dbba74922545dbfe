# Readers of outside input in the platform foundation: URLs and query strings, and format strings.
if(TARGET pf_foundation)
    voxlet_fuzz(url_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_parser.cpp LIBS pf_foundation)
    voxlet_fuzz(foundation_format SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/foundation_format.cpp LIBS pf_foundation)
endif()
