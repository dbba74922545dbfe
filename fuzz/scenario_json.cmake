# Scenario files of the scripted services, requests and answers of the host are JSON read by pf::JSONReader; the
# host and player-demo check the shape of a scenario before any service sees it.
if(TARGET pf_foundation AND TARGET voxlethostscenario)
    voxlet_fuzz(scenario_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scenario_json.cpp
        LIBS voxlethostscenario voxletscenarioschema pf_foundation)
endif()
if(TARGET pf_foundation AND TARGET voxletplayerdemo)
    voxlet_fuzz(player_scenario_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player_scenario_json.cpp
        LIBS voxletplayerdemo voxletscenarioschema pf_foundation)
endif()
