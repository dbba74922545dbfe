#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

using SystemSoundID = uint32_t;

// The system's short interface sounds, a recorded stand-in: nothing is heard. A sound is made from a sound file;
// playing it takes playDuration seconds of the clock, after which the completion registered for it runs on the main
// queue. Every call lands in the record, in order:
//   "create Tink.aiff 1" (the file's name and the new id; "create <name> failed" when there is no such file),
//   "play 1", "completion 1", "dispose 1"; an id that is not (or no longer) a sound reads "play 7 unknown".
// Safe from any thread.
class SystemSoundService {
public:
    static constexpr double defaultPlayDuration = 0.2;

    static SystemSoundService& shared();

    // 0 when the URL names no existing file.
    SystemSoundID createSystemSound(const URL&);
    void playSystemSound(SystemSoundID);
    // One completion per sound; a later one replaces it. Nothing for an unknown id.
    void addSystemSoundCompletion(SystemSoundID, std::function<void(SystemSoundID)>);
    void disposeSystemSound(SystemSoundID);
    bool isSystemSound(SystemSoundID) const;
    size_t liveSoundCount() const;

    double playDuration() const;
    void setPlayDuration(double seconds);

    std::vector<String> record() const;

    // Back to no sounds, an empty record and the default duration.
    void reset();

private:
    void append(const String& line);

    mutable std::mutex m_mutex;
    SystemSoundID m_nextID { 1 };
    std::map<SystemSoundID, String> m_sounds;
    std::map<SystemSoundID, std::function<void(SystemSoundID)>> m_completions;
    std::vector<String> m_record;
    double m_playDuration { defaultPlayDuration };
};

} // namespace pf
