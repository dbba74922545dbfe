# The library database as library-processors checks it before opening: a file from outside, read by SQLite.
if(TARGET voxletlibraryfiles)
    voxlet_fuzz(library_files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/library_files.cpp LIBS voxletlibraryfiles)
endif()
