#pragma once

#include "platform/foundation/String.h"

// Media type identifiers of episodes. Identifiers are compared as texts, not by type conformance: only the movie and
// audio identifiers themselves (and the generic video identifier, which becomes the movie one) are video or audio.
class MTUTIUtil {
public:
    // The movie identifier for the generic video identifier; anything else (null included) unchanged.
    static pf::String convertUti(const pf::String& uti);
    static bool isVideo(const pf::String& uti);
    static bool isAudio(const pf::String& uti);
};
