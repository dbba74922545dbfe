#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pf {

inline constexpr const char* AudioSessionCategoryPlayback = "AudioSessionCategoryPlayback";
inline constexpr const char* AudioSessionModeDefault = "AudioSessionModeDefault";
// Posted with the shared session as object.
inline constexpr const char* AudioSessionInterruptionNotification = "AudioSessionInterruptionNotification";
inline constexpr const char* AudioSessionRouteChangeNotification = "AudioSessionRouteChangeNotification";
inline constexpr const char* AudioSessionMediaServicesWereResetNotification
    = "AudioSessionMediaServicesWereResetNotification";
// User information of the interruption notification: type 1 began, 0 ended; options bit 0: playback should resume.
inline constexpr const char* AudioSessionInterruptionTypeKey = "AudioSessionInterruptionTypeKey";
inline constexpr const char* AudioSessionInterruptionOptionsKey = "AudioSessionInterruptionOptionsKey";
inline constexpr const char* AudioSessionInterruptionWasSuspendedKey = "AudioSessionInterruptionWasSuspendedKey";
// User information of the route-change notification: reason 2, the old device became unavailable.
inline constexpr const char* AudioSessionRouteChangeReasonKey = "AudioSessionRouteChangeReasonKey";

// The process's audio session, scripted: the category and activation steps answer the errors the scenario's
// "audioSession" entry names, and both are recorded.
class AudioSession : public Object {
public:
    static std::shared_ptr<AudioSession> sharedInstance();
    String className() const override { return "AudioSession"; }

    bool setCategory(const String& category, const String& mode, int64_t routeSharingPolicy, uint64_t options,
        ErrorRef* error = nullptr);
    bool setActive(bool active, ErrorRef* error = nullptr);

    String category() const;
    String mode() const;
    bool isActive() const;

private:
    AudioSession() = default;
    mutable std::mutex m_mutex;
    String m_category;
    String m_mode { AudioSessionModeDefault };
    bool m_active { false };
};

} // namespace pf
