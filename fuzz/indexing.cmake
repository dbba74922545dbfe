# Readers of stored indexes and of ZIP archives in the framework.
if(TARGET voxletframework)
    voxlet_fuzz(bloom_filter_archive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bloom_filter_archive.cpp LIBS voxletframework)
    voxlet_fuzz(text_index_archive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_index_archive.cpp LIBS voxletframework)
    voxlet_fuzz(zip_extraction SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_extraction.cpp LIBS voxletframework)
endif()
