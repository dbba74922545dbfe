/*
 * Folds the generic video identifier into the movie one, then compares exact texts, so both test
 * functions see the same converted value.
 */
#include "podcasts/Classes/Utility/MTUTIUtil.h"

namespace {

// The platform's generic video type identifier.
constexpr const char* genericVideoTypeIdentifier = "public.video";
constexpr const char* movieTypeIdentifier = "public.movie";
constexpr const char* audioTypeIdentifier = "public.audio";

} // namespace

pf::String MTUTIUtil::convertUti(const pf::String& uti)
{
    if (uti == pf::String(genericVideoTypeIdentifier))
        return movieTypeIdentifier;
    return uti;
}

bool MTUTIUtil::isVideo(const pf::String& uti)
{
    return convertUti(uti) == pf::String(movieTypeIdentifier);
}

bool MTUTIUtil::isAudio(const pf::String& uti)
{
    // Conversion never yields the audio identifier, so this is true for "public.audio" alone.
    return convertUti(uti) == pf::String(audioTypeIdentifier);
}
