#pragma once

#include "framework/AV/Engine/GVAVPlayer.h"
#include "platform/av/NowPlayingInfoCenter.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <vector>

extern const char* const GVRemlinkControllerDidUpdateSupportedCommands;

// Connects one player engine to a remote command centre: targets its twelve commands, turns each into a call on the
// engine, answers 0 or 200, and keeps the rate command's preferred rate on the engine's speed. The owner keeps it
// alive while the engine should answer remote controls. Handlers run where the centre delivers them; the engine
// moves its work to its own queue.
class GVRemlinkController : public pf::Object {
public:
    static std::shared_ptr<GVRemlinkController> initWithPlayer(const std::shared_ptr<GVAVPlayer>&);
    ~GVRemlinkController() override;
    pf::String className() const override { return "GVRemlinkController"; }

    const std::shared_ptr<GVAVPlayer>& player() const { return m_player; }
    void setPlayer(const std::shared_ptr<GVAVPlayer>& player) { m_player = player; }
    const std::vector<float>& supportedPlaybackRates() const { return m_supportedPlaybackRates; }
    void setSupportedPlaybackRates(const std::vector<float>&);
    const std::shared_ptr<pf::RemoteCommandCenter>& remoteCommandCenter() const { return m_remoteCommandCenter; }
    void setRemoteCommandCenter(const std::shared_ptr<pf::RemoteCommandCenter>&);
    void setupRemoteCommandCenter(pf::RemoteCommandCenter&);
    void tearDownRemoteCommandCenter(pf::RemoteCommandCenter&);
    // The names of the centre's commands that have a target.
    std::vector<pf::String> copySupportedCommands() const;
    void _updatePlaybackSpeed();

    int64_t remotePause(const pf::RemoteCommandEvent&);
    int64_t remotePlayCommand(const pf::RemoteCommandEvent&);
    int64_t remoteStop(const pf::RemoteCommandEvent&);
    int64_t remoteTogglePlayPauseCommand(const pf::RemoteCommandEvent&);
    int64_t remoteNextTrack(const pf::RemoteCommandEvent&);
    int64_t remotePreviousTrack(const pf::RemoteCommandEvent&);
    int64_t remoteSeekForward(const pf::RemoteCommandEvent&);
    int64_t remoteSeekBackward(const pf::RemoteCommandEvent&);
    int64_t remoteChangePlaybackRate(const pf::RemoteCommandEvent&);
    int64_t remoteSkipBackward(const pf::RemoteCommandEvent&);
    int64_t remoteSkipForward(const pf::RemoteCommandEvent&);
    int64_t remoteSetPlayhead(const pf::RemoteCommandEvent&);

private:
    GVRemlinkController() = default;
    std::vector<std::pair<std::shared_ptr<pf::RemoteCommand>, pf::RemoteCommand::Token>> m_targets;

    std::shared_ptr<GVAVPlayer> m_player;
    std::vector<float> m_supportedPlaybackRates;
    std::shared_ptr<pf::RemoteCommandCenter> m_remoteCommandCenter;
    pf::NotificationCenter::Token m_speedObservation;
};
