# A scenario file comes from whoever starts the host: its assets' selection groups are read into options that a
# chooser lists and an item selects.
if(TARGET pf_av)
    voxlet_fuzz(media_selection_groups SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_selection_groups.cpp
        LIBS pf_av pf_text pf_foundation)
endif()
