/*
 * Keeps the process's one audio session: a category, a mode and an active flag. Both setters
 * record the call, look for a scripted error and only then store the new values, so a step that
 * fails leaves the earlier ones in place.
 */
#include "platform/av/AudioSession.h"

#include "platform/av/MediaService.h"

namespace pf {

std::shared_ptr<AudioSession> AudioSession::sharedInstance()
{
    // Built with new because the constructor is private and make_shared could not reach it.
    static std::shared_ptr<AudioSession> session(new AudioSession);
    return session;
}

bool AudioSession::setCategory(
    const String& category, const String& mode, int64_t routeSharingPolicy, uint64_t options, ErrorRef* error)
{
    auto& service = MediaService::shared();
    service.recordCall("setAudioSessionCategory",
        { { "category", category }, { "mode", mode }, { "routeSharingPolicy", routeSharingPolicy },
            { "options", options } });
    auto failure = MediaService::errorFromValue(service.audioSessionScript()["category"].dictionaryValue()["error"]);
    if (failure) {
        setError(error, failure);
        return false;
    }
    // Guards only the fields, so the media service is not called with it held. The sharing policy
    // and options are recorded but not kept.
    std::lock_guard lock(m_mutex);
    m_category = category;
    m_mode = mode;
    return true;
}

bool AudioSession::setActive(bool active, ErrorRef* error)
{
    auto& service = MediaService::shared();
    service.recordCall("setAudioSessionActive", { { "active", active } });
    // Consulted for both directions, so a scripted "activate" error makes deactivation fail too.
    auto failure = MediaService::errorFromValue(service.audioSessionScript()["activate"].dictionaryValue()["error"]);
    if (failure) {
        setError(error, failure);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_active = active;
    return true;
}

String AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

String AudioSession::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

} // namespace pf
