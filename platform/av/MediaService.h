#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace pf {

// The audio/video framework, as a scripted stand-in on pf::Clock's media time. A scenario describes the assets and
// what happens to their items once a player takes them; every call is recorded, and tests and tools read the record
// as an array of dictionaries, each with "call" first.
//
// A scenario is a dictionary, usually read from a JSON file:
//   "assets": [ { "url": string,
//       "duration": seconds (absent: indefinite),  "loadDelay": s (default 0),
//       "keyStatus": { key: "loaded" | "failed" },  "keyErrors": { key: code } (failed keys; default code -11800),
//       "tracks": [ { "mediaType": "soun" | "vide", "enabled": bool (default true) } ],
//       "chapterLocales": [ locale identifier... ],
//       "mediaSelectionGroups": { "audible" | "legible": group (see MediaSelectionGroup) },
//       "chapters": { locale: [ [ { "key": "title" | "artwork" | other, "value": string, "data": base64,
//                                   "href": string, "time": s, "duration": s, "delay": s } ...group ] ...groups ] },
//       "events": [ { "at": s, ... } ]   item events, at media seconds after a player first takes the item:
//           "status": "unknown" | "ready" | "failed"  (with "error": code or { "domain", "code" }),
//           "likelyToKeepUp": bool, "bufferEmpty": bool, "loadedRanges": [ [start, duration]... ],
//           "presentationSize": [w, h], "stalled": true, "failedToPlayToEnd": code, "rate": r (from outside),
//           "externalPlayback": bool, "interrupted": true, "protectionStatus": bits (the player's
//           external protection status from then on)
//         (absent: ready, likely to keep up and wholly loaded at 0),
//       "seekDelay": s (default 0.05),  "requiresExternalProtection": bool (default false) } ],
//   "audioSession": { "category": { "error": e }, "activate": { "error": e } }
// An asset with a URL the scenario does not list fails every key and item with code -1100.
class MediaService {
public:
    static constexpr const char* errorDomain = "MediaFrameworkErrorDomain";
    static constexpr const char* environmentVariable = "VOXLET_AV_SCENARIO";
    enum ErrorCode : int64_t {
        UnknownError = -11800,
        MediaServicesWereReset = -11819,
        FileNotFound = -1100,
        InvalidScenario = 100,
    };

    static MediaService& shared();

    // Replaces the scenario and clears the record; an invalid scenario answers false with an error and behaves as
    // the empty one.
    bool load(const Value& scenario, ErrorRef* error = nullptr);
    bool loadFile(const String& path, ErrorRef* error = nullptr);
    // Loads the file named by VOXLET_AV_SCENARIO; true without loading when it is not set.
    bool loadFromEnvironment(ErrorRef* error = nullptr);
    void reset();

    Array record() const;
    // The recorded calls named call, in order.
    Array recordOf(const String& call) const;
    void clearRecord();
    void recordCall(const String& call, Dictionary details = {});
    // Records an entry its caller made whole: a dictionary with "call" and the call's name first, then the details
    // (it may be shared with other records of the same call). For calls made every few seconds of playback, so that
    // the details are not built apart and then moved in.
    void recordEntry(Value entry);
    // The key of the call's name in each recorded entry.
    static const String& callKey();

    // The scenario's entry for the asset at url; nullopt when it lists none.
    std::optional<Dictionary> assetScript(const URL&) const;
    Dictionary audioSessionScript() const;

    // Where platform callbacks (key loading, seek completions) run: one serial queue of the framework's own.
    static dispatch::QueueRef callbackQueue();
    // An error from a scenario value: a number (a code of errorDomain) or { "domain", "code" }; null for none.
    static ErrorRef errorFromValue(const Value&);

private:
    MediaService() = default;

    mutable std::mutex m_mutex;
    Dictionary m_assets; // url string -> script
    Dictionary m_audioSession;
    Array m_record;
};

} // namespace pf
