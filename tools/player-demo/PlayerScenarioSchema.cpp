/*
 * Describes the allowed shape of a player scenario as one tree of checks and tests a parsed value
 * against it. The tree is put together from the leaves up: times and sizes first, then metadata,
 * tracks and events, then assets and the whole scenario. Each check carries the words that
 * describe what it expects, so a changed limit needs its wording changed too. The walk over the
 * value is left to the shared scenario schema.
 */
#include "tools/player-demo/PlayerScenarioSchema.h"

#include "tools/common/ScenarioSchema.h"

#include <cstdint>

namespace {

using Check = ScenarioSchema::Check;
using S = ScenarioSchema;

Check seconds()
{
    // The text repeats the limit by hand and has to be kept in step with maximumSeconds.
    return S::number(0, PlayerScenarioSchema::maximumSeconds, "a number of seconds from 0 to 604800");
}

const Check& scenarioCheck()
{
    // Built on the first call and then reused for the life of the program. Handing out a reference
    // is therefore sound, and later scenarios do not pay for building the tree again.
    static const Check check = [] {
        // Used for loaded ranges, where the second number is a duration and not an end: [10, 5]
        // covers seconds 10 to 15.
        auto pair = S::tuple(seconds(), 2, "a pair of numbers of seconds from 0 to 604800");
        auto size = S::tuple(S::number(0, 1e6, "a number from 0 to 1000000"), 2, "a pair of numbers from 0 to 1000000");
        auto metadataItem = S::object({ { "key", S::text() }, { "value", S::text() }, { "data", S::text() },
            { "href", S::text() }, { "time", seconds() }, { "duration", seconds() }, { "delay", seconds() } });
        auto group = S::listOf(metadataItem, "a list of metadata items");
        // Chapters nest three levels deep: a locale leads to a list of groups, and each group is
        // itself a list of metadata items. A single English chapter with one item is {"en":
        // [[{"key": "k", "value": "v"}]]}.
        auto chapters = S::mapOf(S::listOf(group, "a list of metadata groups"), "a dictionary of locales");
        auto track = S::object(
            { { "mediaType", S::choice({ "soun", "vide" }, "\"soun\" or \"vide\"") }, { "enabled", S::flag() } });
        // Each key has its own check, and no rule here ties one key to another, so one event may
        // change several things at the same time.
        auto event = S::object({
            { "at", seconds() },
            { "status", S::choice({ "unknown", "ready", "failed" }, "\"unknown\", \"ready\" or \"failed\"") },
            { "error", S::errorAnswer() },
            { "likelyToKeepUp", S::flag() },
            { "bufferEmpty", S::flag() },
            { "loadedRanges", S::listOf(pair, "a list of [start, duration] pairs") },
            { "presentationSize", size },
            { "stalled", S::flag() },
            { "failedToPlayToEnd", S::errorAnswer() },
            { "rate", S::number(-64, 64, "a rate from -64 to 64") },
            { "externalPlayback", S::flag() },
            { "externalPlaybackType", S::wholeNumber(0, INT32_MAX, "a whole number from 0 to 2147483647") },
            { "interrupted", S::flag() },
            { "protectionStatus", S::unsigned32() },
        });
        // Among the objects in this tree, this is the one that passes a second list, naming "url".
        // Checks made above are reused here, so natural size and an event's presentation size
        // share the same limits.
        auto asset = S::object(
            {
                { "comment", S::text() },
                { "url", S::text() },
                { "duration", seconds() },
                { "loadDelay", seconds() },
                { "keyStatus",
                    S::mapOf(S::choice({ "loaded", "failed" }, "\"loaded\" or \"failed\""), "a dictionary") },
                { "keyErrors", S::mapOf(S::errorAnswer(), "a dictionary") },
                { "tracks", S::listOf(track, "a list of tracks") },
                { "chapterLocales", S::listOf(S::text(), "a list of strings") },
                { "chapters", chapters },
                { "events", S::listOf(event, "a list of events") },
                { "seekDelay", seconds() },
                { "requiresExternalProtection", S::flag() },
                { "frameError", S::wholeNumber(INT64_MIN, INT64_MAX, "a whole number") },
                { "naturalSize", size },
                { "alternateTracks",
                    S::object({ { "audio", S::wholeNumber(0, 1000, "a whole number from 0 to 1000") },
                        { "subtitles", S::wholeNumber(0, 1000, "a whole number from 0 to 1000") },
                        { "availableAfter", seconds() } }) },
            },
            { "url" });
        // One check serves both audio session steps, so a failure is written the same way for
        // setting the category and for activating.
        auto failure = S::object({ { "error", S::errorAnswer() } });
        // The root comes last because it needs the finished asset and failure checks. Here scrubTo
        // is a fraction from 0 to 1, while scrubAt and scrubFor are seconds.
        return S::object({
            { "comment", S::text() },
            { "assets", S::listOf(asset, "a list of assets") },
            { "audioSession", S::object({ { "category", failure }, { "activate", failure } }) },
            { "video",
                S::object({ { "scrubAt", seconds() }, { "scrubFor", seconds() },
                    { "scrubTo", S::number(0, 1, "a number from 0 to 1") } }) },
        });
    }();
    return check;
}

} // namespace

// Changes nothing in the scenario; the result and the error text come straight from the shared
// checker.
bool PlayerScenarioSchema::check(const pf::Value& scenario, std::string& error)
{
    return ScenarioSchema::checkScenario(scenario, scenarioCheck(), error);
}
