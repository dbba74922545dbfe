#pragma once

#include "platform/foundation/Value.h"

#include <string>

// The shape of a player-demo scenario (the audio/video stand-in's assets, their events and the audio session),
// checked before the stand-in sees it: the stand-in takes a value of the wrong kind as absent, so a duration of
// "long" would play the asset as one without an end.
class PlayerScenarioSchema {
public:
    // Longest time a scenario may script, in seconds: a week of media time.
    static constexpr double maximumSeconds = 7 * 86400;

    // False with a one-line reason naming the field ("assets[0].duration must be ..., not \"long\"") when a known key
    // holds a value of the wrong kind or range, a required key is missing, or a key is not one the stand-in reads.
    static bool check(const pf::Value& scenario, std::string& error);
};
