# Scenario files of the scripted services, requests and answers of the host are JSON read by pf::JSONReader.
if(TARGET pf_foundation)
    voxlet_fuzz(scenario_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scenario_json.cpp LIBS pf_foundation)
endif()
