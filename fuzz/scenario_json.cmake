# Scenario files of the scripted services are JSON read by pf::JSONReader.
if(TARGET pf_scheduler)
    voxlet_fuzz(scenario_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scenario_json.cpp LIBS pf_scheduler pf_foundation)
endif()
