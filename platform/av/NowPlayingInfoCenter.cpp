/*
 * Holds now-playing state, content items and remote commands in memory, and reports many of the
 * changes to the media service's record. Each object guards its changeable fields with its own
 * mutex, and getters hand out copies. Setters that record do so before they store the new value,
 * without holding the mutex. A remote event runs the other way: the command picks a handler, runs
 * it, then records the status it answered.
 */
#include "platform/av/NowPlayingInfoCenter.h"

#include "platform/av/MediaService.h"

#include <array>

namespace pf {

std::shared_ptr<NowPlayingInfoCenter> NowPlayingInfoCenter::create(const String& playerID)
{
    MediaService::shared().recordCall("createNowPlayingInfoCenter", { { "player", playerID } });
    // Plain new, because make_shared cannot reach the private constructor.
    return std::shared_ptr<NowPlayingInfoCenter>(new NowPlayingInfoCenter(playerID));
}

std::shared_ptr<NowPlayingInfoCenter> NowPlayingInfoCenter::defaultCenter()
{
    // Made directly and not through create, so no creation call is recorded for it.
    static std::shared_ptr<NowPlayingInfoCenter> center(new NowPlayingInfoCenter(""));
    return center;
}

NowPlayingInfoCenter::PlaybackState NowPlayingInfoCenter::playbackState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void NowPlayingInfoCenter::setPlaybackState(PlaybackState state)
{
    // Set every ten seconds of playback: each state's recorded entry is made once and then shared by every record of
    // it (a reader that changes its copy of the record gets its own).
    Value entry;
    {
        std::lock_guard lock(m_mutex);
        // The state is the index, 0 to 4. A value outside the enum, such as 7, has no slot: its
        // entry is built anew on each call, but is recorded all the same.
        Value* made = state < m_stateEntries.size() ? &m_stateEntries[state] : nullptr;
        if (made && !made->isNone()) {
            entry = *made;
        } else {
            // Never deleted, so no static destructor can take these strings from a thread still
            // running at process exit.
            static const auto* const names = new std::array<String, 3> { "setPlaybackState", "player", "state" };
            Dictionary details;
            details.reserve(3);
            details.set(MediaService::callKey(), (*names)[0]);
            details.set((*names)[1], m_playerID);
            details.set((*names)[2], static_cast<uint64_t>(state));
            entry = std::move(details);
            if (made)
                *made = entry;
        }
    }
    // Recording sits between two lock scopes, since std::mutex must not be locked twice by one
    // thread: code reached from here may read this centre.
    MediaService::shared().recordEntry(std::move(entry));
    std::lock_guard lock(m_mutex);
    m_state = state;
}

Dictionary NowPlayingInfoCenter::nowPlayingInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

void NowPlayingInfoCenter::setNowPlayingInfo(const Dictionary& info)
{
    MediaService::shared().recordCall("setNowPlayingInfo", { { "player", m_playerID }, { "info", info } });
    std::lock_guard lock(m_mutex);
    m_info = info;
}

dispatch::QueueRef NowPlayingInfoCenter::dataSourceQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_dataSourceQueue;
}

void NowPlayingInfoCenter::setDataSourceQueue(dispatch::QueueRef queue)
{
    std::lock_guard lock(m_mutex);
    m_dataSourceQueue = std::move(queue);
}

void NowPlayingInfoCenter::becomeActive()
{
    MediaService::shared().recordCall("becomeActive", { { "player", m_playerID } });
    std::lock_guard lock(m_mutex);
    m_active = true;
}

bool NowPlayingInfoCenter::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

Value NowPlayingContentItem::value(const String& key) const
{
    std::lock_guard lock(m_mutex);
    const Value* found = m_values.get(key);
    // Copied while the lock is held, as the pointer leads into the dictionary. A missing key reads
    // as None.
    return found ? *found : Value();
}

void NowPlayingContentItem::setValue(const String& key, const Value& value)
{
    std::lock_guard lock(m_mutex);
    if (value.isNone())
        m_values.remove(key);
    else
        m_values.set(key, value);
}

void NowPlayingContentItem::setValues(
    std::initializer_list<std::pair<std::reference_wrapper<const String>, Value>> values)
{
    // One lock for the whole batch, so a reader of values() sees all of the pairs or none. If a
    // key comes twice, the later pair wins.
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : values) {
        if (value.isNone())
            m_values.remove(key.get());
        else
            m_values.set(key.get(), value);
    }
}

Dictionary NowPlayingContentItem::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

Dictionary NowPlayingContentItem::nowPlayingInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_nowPlayingInfo;
}

void NowPlayingContentItem::setNowPlayingInfo(const Dictionary& info)
{
    MediaService::shared().recordCall("setContentItemNowPlayingInfo", { { "item", m_identifier }, { "info", info } });
    std::lock_guard lock(m_mutex);
    // Replaces the whole dictionary; keys that info lacks are gone, not merged.
    m_nowPlayingInfo = info;
}

bool NowPlayingContentItem::nowPlayingInfoContains(const Dictionary& info) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : info) {
        // Held keys that info lacks do not matter, and an empty info gives true. With queueIndex 2
        // and totalQueueCount 9 held, an info of queueIndex 2 alone is contained; queueIndex 3 is
        // not.
        const Value* held = m_nowPlayingInfo.get(key);
        if (!held || *held != value)
            return false;
    }
    return true;
}

void NowPlayingContentItem::invalidateArtwork()
{
    std::lock_guard lock(m_mutex);
    ++m_artworkInvalidations;
}

uint64_t NowPlayingContentItem::artworkInvalidations() const
{
    std::lock_guard lock(m_mutex);
    return m_artworkInvalidations;
}

RemoteCommand::Token RemoteCommand::addTarget(Handler handler)
{
    // The allocation's address identifies the registration, so adding the same function twice
    // gives two separate tokens. The list holds its own reference: dropping the token does not
    // unregister the handler.
    auto target = std::make_shared<Handler>(std::move(handler));
    std::lock_guard lock(m_mutex);
    m_targets.push_back(target);
    return target;
}

void RemoteCommand::removeTarget(const Token& token)
{
    std::lock_guard lock(m_mutex);
    // Compared by address, as the token's type is void. A null token matches nothing, because each
    // target comes from make_shared.
    std::erase_if(m_targets, [&](const auto& target) { return target.get() == token.get(); });
}

size_t RemoteCommand::targetCount() const
{
    std::lock_guard lock(m_mutex);
    return m_targets.size();
}

int64_t RemoteCommand::send(const RemoteCommandEvent& event)
{
    std::shared_ptr<Handler> target;
    {
        // Only the pointer is copied under the lock. The handler then runs unlocked and may add or
        // remove targets, even itself; the copy keeps it alive until it returns.
        std::lock_guard lock(m_mutex);
        if (!m_targets.empty())
            target = m_targets.back();
    }
    int64_t status = target ? (*target)(event) : NoActionableNowPlayingItem;
    // Recorded after the handler, since the entry includes its status. With no target the event is
    // still recorded, with status 110.
    MediaService::shared().recordCall("remoteCommand",
        { { "command", m_name }, { "type", event.type }, { "rate", event.playbackRate }, { "interval", event.interval },
            { "position", event.positionTime }, { "status", status } });
    return status;
}

float RemoteCommand::preferredRate() const
{
    std::lock_guard lock(m_mutex);
    return m_preferredRate;
}

void RemoteCommand::setPreferredRate(float rate)
{
    std::lock_guard lock(m_mutex);
    m_preferredRate = rate;
}

std::vector<float> RemoteCommand::supportedPlaybackRates() const
{
    std::lock_guard lock(m_mutex);
    return m_supportedPlaybackRates;
}

void RemoteCommand::setSupportedPlaybackRates(std::vector<float> rates)
{
    std::lock_guard lock(m_mutex);
    m_supportedPlaybackRates = std::move(rates);
}

std::vector<double> RemoteCommand::preferredIntervals() const
{
    std::lock_guard lock(m_mutex);
    return m_preferredIntervals;
}

void RemoteCommand::setPreferredIntervals(std::vector<double> intervals)
{
    std::lock_guard lock(m_mutex);
    m_preferredIntervals = std::move(intervals);
}

bool RemoteCommand::canBeControlledByScrubbing() const
{
    std::lock_guard lock(m_mutex);
    return m_scrubbing;
}

void RemoteCommand::setCanBeControlledByScrubbing(bool scrubbing)
{
    std::lock_guard lock(m_mutex);
    m_scrubbing = scrubbing;
}

std::vector<String> RemoteCommandCenter::supportedCommands() const
{
    std::vector<String> names;
    // This order is the order of the result, whichever target came first: play and then pause
    // gives "pause", "play". A command added to the class must be listed here too, or it is not
    // reported.
    for (const auto& command : { pauseCommand, playCommand, stopCommand, togglePlayPauseCommand, nextTrackCommand,
             previousTrackCommand, seekForwardCommand, seekBackwardCommand, changePlaybackRateCommand,
             skipBackwardCommand, skipForwardCommand, changePlaybackPositionCommand }) {
        if (command->targetCount() > 0)
            names.push_back(command->name());
    }
    return names;
}

std::shared_ptr<RemoteCommandCenter> RemoteCommandCenter::create(const String& playerID)
{
    MediaService::shared().recordCall("createRemoteCommandCenter", { { "player", playerID } });
    return std::shared_ptr<RemoteCommandCenter>(new RemoteCommandCenter(playerID));
}

std::shared_ptr<RemoteCommandCenter> RemoteCommandCenter::sharedCommandCenter()
{
    static std::shared_ptr<RemoteCommandCenter> center(new RemoteCommandCenter(""));
    return center;
}

} // namespace pf
