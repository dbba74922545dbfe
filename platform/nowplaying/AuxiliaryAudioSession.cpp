/*
 * Hands out one process-wide session whose category request goes no further than the now-playing
 * service, which records it and lets the scenario accept or refuse it.
 */
#include "platform/nowplaying/AuxiliaryAudioSession.h"

#include "platform/nowplaying/NowPlayingService.h"

namespace pf {

AuxiliaryAudioSession& AuxiliaryAudioSession::shared()
{
    // Never destroyed, so references to it stay valid until the process ends.
    static AuxiliaryAudioSession* session = new AuxiliaryAudioSession;
    return *session;
}

bool AuxiliaryAudioSession::setCategoryPlayback(ErrorRef* error)
{
    auto& service = NowPlayingService::shared();
    service.recordCall("setAudioSessionCategory", { { "category", "playback" } });
    auto reply = service.nextReply("audioSessionCategory", {});
    if (auto failure = service.replyError(reply.fields)) {
        setError(error, failure);
        return false;
    }
    return true;
}

} // namespace pf
