# Scenario files of the scripted services, requests and answers of the host are JSON read by pf::JSONReader; the
# host checks the shape of a scenario before any service sees it.
if(TARGET pf_foundation AND TARGET voxlethostscenario)
    voxlet_fuzz(scenario_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scenario_json.cpp LIBS voxlethostscenario pf_foundation)
endif()
