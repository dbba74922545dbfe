# Hashed route identifiers come from the voice assistant: the security connection decodes their bytes.
if(TARGET pf_assistant)
    voxlet_fuzz(route_token SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/route_token.cpp LIBS pf_assistant pf_dispatch pf_foundation)
endif()
