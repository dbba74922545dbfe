# Readers of outside input in the platform's file service: the checked whole-file reader.
if(TARGET pf_wholefile)
    voxlet_fuzz(whole_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/whole_file.cpp LIBS pf_wholefile)
endif()
