/*
 * Binds a player engine to a remote command centre and translates each command event into engine
 * calls. One table pairs commands with handlers and drives both set-up and tear-down, while
 * m_targets remembers the tokens needed to undo the binding. An event goes from the centre through
 * a small lambda to its handler, which calls the engine and returns a status. In the other
 * direction, a speed notification makes the controller push the engine's rate to the rate command.
 * Targets hold a plain pointer to the controller, so they must be removed before it is destroyed.
 */
#include "framework/AV/NowPlaying/GVRemlinkController.h"

#include "framework/Utilities/GVPlatform.h"

#include <algorithm>
#include <cmath>

const char* const GVRemlinkControllerDidUpdateSupportedCommands = "GVRemlinkControllerDidUpdateSupportedCommands";

namespace {

using Handler = int64_t (GVRemlinkController::*)(const pf::RemoteCommandEvent&);

// Both fields are member pointers, so the table can be constant and names no particular centre or
// controller; they are applied to actual objects with .* and ->* when binding and when an event
// arrives.
struct Binding {
    const std::shared_ptr<pf::RemoteCommand> pf::RemoteCommandCenter::*command;
    Handler handler;
};

// The order of binding and unbinding.
const Binding bindings[] = {
    { &pf::RemoteCommandCenter::pauseCommand, &GVRemlinkController::remotePause },
    { &pf::RemoteCommandCenter::playCommand, &GVRemlinkController::remotePlayCommand },
    { &pf::RemoteCommandCenter::stopCommand, &GVRemlinkController::remoteStop },
    { &pf::RemoteCommandCenter::togglePlayPauseCommand, &GVRemlinkController::remoteTogglePlayPauseCommand },
    { &pf::RemoteCommandCenter::nextTrackCommand, &GVRemlinkController::remoteNextTrack },
    { &pf::RemoteCommandCenter::previousTrackCommand, &GVRemlinkController::remotePreviousTrack },
    { &pf::RemoteCommandCenter::seekForwardCommand, &GVRemlinkController::remoteSeekForward },
    { &pf::RemoteCommandCenter::seekBackwardCommand, &GVRemlinkController::remoteSeekBackward },
    { &pf::RemoteCommandCenter::changePlaybackRateCommand, &GVRemlinkController::remoteChangePlaybackRate },
    { &pf::RemoteCommandCenter::skipBackwardCommand, &GVRemlinkController::remoteSkipBackward },
    { &pf::RemoteCommandCenter::skipForwardCommand, &GVRemlinkController::remoteSkipForward },
    { &pf::RemoteCommandCenter::changePlaybackPositionCommand, &GVRemlinkController::remoteSetPlayhead },
};

} // namespace

// The order matters: the rates are filled in before the centre is set, because setting it hands
// them to the rate command. With a null player the centre is null too, nothing is bound, and the
// handlers have no way to be called from a centre.
std::shared_ptr<GVRemlinkController> GVRemlinkController::initWithPlayer(const std::shared_ptr<GVAVPlayer>& player)
{
    auto controller = std::shared_ptr<GVRemlinkController>(new GVRemlinkController);
    controller->m_player = player;
    // The list keeps this order, so the rate for speed 1 comes first.
    for (uint64_t speed : { 1, 0, 2, 3 })
        controller->m_supportedPlaybackRates.push_back(GVAVPlayer::rateForPlaybackSpeed(speed));
    controller->setRemoteCommandCenter(player ? player->commandCenter() : nullptr);
    // The notification centre holds the lambda. A strong pointer in it would keep the controller
    // alive, and the destructor that removes the observer would not run.
    std::weak_ptr<GVRemlinkController> weak = controller;
    controller->m_speedObservation = pf::NotificationCenter::defaultCenter()->addObserver(
        GVAVPlayerNotification_PlaybackSpeedChanged, nullptr, nullptr, [weak](const pf::Notification&) {
            if (auto strong = weak.lock())
                strong->_updatePlaybackSpeed();
        });
    // The observer reports only later changes, so the speed in force now is pushed once by hand.
    controller->_updatePlaybackSpeed();
    return controller;
}

GVRemlinkController::~GVRemlinkController()
{
    // Must happen here, since a target left on the centre would call through a dangling pointer at
    // the next remote event.
    if (m_remoteCommandCenter)
        tearDownRemoteCommandCenter(*m_remoteCommandCenter);
    if (m_speedObservation)
        pf::NotificationCenter::defaultCenter()->removeObserver(m_speedObservation);
}

void GVRemlinkController::setSupportedPlaybackRates(const std::vector<float>& rates)
{
    // An equal list is not sent to the command again. Without a centre the new list is just
    // stored, and set-up passes it on later.
    if (rates == m_supportedPlaybackRates)
        return;
    m_supportedPlaybackRates = rates;
    if (m_remoteCommandCenter)
        m_remoteCommandCenter->changePlaybackRateCommand->setSupportedPlaybackRates(rates);
}

void GVRemlinkController::setRemoteCommandCenter(const std::shared_ptr<pf::RemoteCommandCenter>& center)
{
    // Setting the same centre again must not reach set-up, which would add a second target to each
    // command.
    if (center == m_remoteCommandCenter)
        return;
    // The old centre is released while m_remoteCommandCenter still refers to it; null as the new
    // one simply detaches the controller.
    if (m_remoteCommandCenter)
        tearDownRemoteCommandCenter(*m_remoteCommandCenter);
    m_remoteCommandCenter = center;
    if (center)
        setupRemoteCommandCenter(*center);
}

// Call this once per centre before a tear-down: it appends targets without looking for earlier
// ones, so after a second call one press would run its handler twice.
void GVRemlinkController::setupRemoteCommandCenter(pf::RemoteCommandCenter& center)
{
    for (const auto& binding : bindings) {
        auto command = center.*binding.command;
        if (binding.command == &pf::RemoteCommandCenter::changePlaybackRateCommand)
            command->setSupportedPlaybackRates(m_supportedPlaybackRates);
        // These are only the intervals offered; the skip handlers use the interval that arrives in
        // the event.
        if (binding.command == &pf::RemoteCommandCenter::skipBackwardCommand
            || binding.command == &pf::RemoteCommandCenter::skipForwardCommand)
            command->setPreferredIntervals({ 15.0, 30.0 });
        // The centre holds its targets: they must not keep the controller alive.
        GVRemlinkController* self = this;
        auto handler = binding.handler;
        // The token is stored next to its command because removal needs both: the command to call
        // and the token to give it.
        m_targets.emplace_back(command, command->addTarget([self, handler](const pf::RemoteCommandEvent& event) {
            return (self->*handler)(event);
        }));
    }
    // Only the scrubbing flag depends on this check; the position command itself has been bound
    // above in either case.
    if (isRel0901OrLater())
        center.changePlaybackPositionCommand->setCanBeControlledByScrubbing(true);
}

// Matches entries by command pointer, so targets of another centre stay in the list. erase()
// returns the following entry, which is why the iterator advances only when nothing was removed. A
// second call finds no entries and does nothing.
void GVRemlinkController::tearDownRemoteCommandCenter(pf::RemoteCommandCenter& center)
{
    for (const auto& binding : bindings) {
        auto command = center.*binding.command;
        for (auto it = m_targets.begin(); it != m_targets.end();) {
            if (it->first == command) {
                command->removeTarget(it->second);
                it = m_targets.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::vector<pf::String> GVRemlinkController::copySupportedCommands() const
{
    return m_remoteCommandCenter ? m_remoteCommandCenter->supportedCommands() : std::vector<pf::String>();
}

// Reads the speed from the engine and ignores what the notification carried, so a change announced
// by another engine just sets the same rate again. The engine's speed is a step number and is
// converted to a rate for the command.
void GVRemlinkController::_updatePlaybackSpeed()
{
    if (m_remoteCommandCenter && m_player)
        m_remoteCommandCenter->changePlaybackRateCommand->setPreferredRate(
            GVAVPlayer::rateForPlaybackSpeed(m_player->playbackSpeed()));
}

// Like the other handlers, this uses m_player without a null check, so a player must be set for as
// long as targets are bound.
int64_t GVRemlinkController::remotePause(const pf::RemoteCommandEvent&)
{
    m_player->pause();
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remotePlayCommand(const pf::RemoteCommandEvent&)
{
    m_player->play();
    return pf::RemoteCommand::Success;
}

// Stop makes the same engine call as pause.
int64_t GVRemlinkController::remoteStop(const pf::RemoteCommandEvent&)
{
    m_player->pause();
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteTogglePlayPauseCommand(const pf::RemoteCommandEvent& event)
{
    // Goes by whether playback is requested, and reuses the two handlers so that a toggle acts
    // exactly like the separate commands.
    return m_player->isPlaybackRequested() ? remotePause(event) : remotePlayCommand(event);
}

int64_t GVRemlinkController::remoteNextTrack(const pf::RemoteCommandEvent&)
{
    m_player->nextRemote();
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remotePreviousTrack(const pf::RemoteCommandEvent& event)
{
    m_player->previousRemote(event.shouldDeferToPlaybackQueuePosition);
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteSeekForward(const pf::RemoteCommandEvent& event)
{
    // A held button arrives as two events: the first starts the seek, the second ends it. Another
    // event type changes nothing and still succeeds.
    if (event.type == pf::RemoteCommandEvent::BeginSeeking)
        m_player->startSeek(true);
    else if (event.type == pf::RemoteCommandEvent::EndSeeking)
        m_player->endSeek();
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteSeekBackward(const pf::RemoteCommandEvent& event)
{
    // False selects the backward direction; ending the seek is the same call for both.
    if (event.type == pf::RemoteCommandEvent::BeginSeeking)
        m_player->startSeek(false);
    else if (event.type == pf::RemoteCommandEvent::EndSeeking)
        m_player->endSeek();
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteChangePlaybackRate(const pf::RemoteCommandEvent& event)
{
    uint64_t speed = m_player->playbackSpeed();
    // −1 is a request for one step faster and −2 for one step slower, not a rate. Both must be
    // caught before the conversion at the end. Exact comparison works because a float holds these
    // values exactly. At the top speed the command fails and the speed stays.
    if (event.playbackRate == -1.0f) {
        if (GVAVPlayer::isMaxSpeed(speed))
            return pf::RemoteCommand::CommandFailed;
        m_player->setPlaybackSpeed(GVAVPlayer::incrementPlaybackSpeed(speed));
        return pf::RemoteCommand::Success;
    }
    // The mirror case: one step down, or failure when the speed is already the lowest.
    if (event.playbackRate == -2.0f) {
        if (GVAVPlayer::isMinSpeed(speed))
            return pf::RemoteCommand::CommandFailed;
        m_player->setPlaybackSpeed(GVAVPlayer::decrementPlaybackSpeed(speed));
        return pf::RemoteCommand::Success;
    }
    // No rate is no request, as no position is (the command still succeeds).
    if (!std::isnan(event.playbackRate))
        m_player->setPlaybackSpeed(GVAVPlayer::playbackSpeedForRate(event.playbackRate));
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteSkipBackward(const pf::RemoteCommandEvent& event)
{
    // The target is not clamped here: at 10 s with an interval of 15, −5 is handed to the engine.
    m_player->setCurrentTimeRemote(m_player->currentTime() - event.interval);
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteSkipForward(const pf::RemoteCommandEvent& event)
{
    m_player->setCurrentTimeRemote(m_player->currentTime() + event.interval);
    return pf::RemoteCommand::Success;
}

int64_t GVRemlinkController::remoteSetPlayhead(const pf::RemoteCommandEvent& event)
{
    // Without an item the duration counts as 0, so any positive position becomes 0. An item whose
    // duration is not a number leaves nothing to clamp against, so no seek is made.
    auto item = m_player->currentItem();
    double duration = item ? item->duration() : 0;
    if (std::isnan(duration))
        return pf::RemoteCommand::Success;
    // A position that is no number reaches the player, which ignores it.
    double target = event.positionTime;
    // With a duration of 3600, a position of 4000 becomes 3600 and −3 becomes 0. Both comparisons
    // are false for NaN, which is how it passes unchanged. The lower bound comes last, so even a
    // negative duration gives 0.
    if (target > duration)
        target = duration;
    if (target < 0)
        target = 0;
    m_player->setCurrentTimeRemote(target);
    return pf::RemoteCommand::Success;
}
