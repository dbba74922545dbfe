voxlet_fuzz(property_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/property_list.cpp LIBS pf_plist pf_foundation)
