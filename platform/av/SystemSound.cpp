/*
 * Stands in for the system's sound player: it makes no noise, but hands out ids, times completions
 * and writes a log line for creating, playing, completing and disposing. One mutex guards the
 * sounds, completions, log and duration. Playing only schedules a block on the main queue, and
 * that block looks at the state afresh when it runs. Completions are called and destroyed outside
 * the lock, so they may call the service themselves.
 */
#include "platform/av/SystemSound.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"

#include <cmath>
#include <filesystem>

namespace pf {

SystemSoundService& SystemSoundService::shared()
{
    static SystemSoundService* service = [] {
        auto* made = new SystemSoundService;
        testing::registerSharedInstanceReset("SystemSoundService", [made] { made->reset(); });
        return made;
    }();
    return *service;
}

// The caller must hold m_mutex; taking it here would deadlock, as std::mutex is not recursive.
void SystemSoundService::append(const String& line)
{
    m_record.push_back(line);
}

SystemSoundID SystemSoundService::createSystemSound(const URL& url)
{
    std::error_code ignored;
    // With the error code overload, a file system error reads as no file instead of throwing. The
    // disk is checked before the lock is taken, so other threads don't wait for it.
    bool exists = url.isFileURL() && std::filesystem::is_regular_file(url.path().utf8(), ignored);
    std::lock_guard lock(m_mutex);
    String name = url.lastPathComponent();
    if (!exists) {
        append("create " + name + " failed");
        return 0;
    }
    // Ids count up from 1, which leaves 0 free to mean failure.
    SystemSoundID id = m_nextID++;
    m_sounds[id] = name;
    append("create " + name + " " + String::number(id));
    return id;
}

void SystemSoundService::playSystemSound(SystemSoundID id)
{
    double duration;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sounds.count(id)) {
            append("play " + String::number(id) + " unknown");
            return;
        }
        append("play " + String::number(id));
        duration = m_playDuration;
    }
    dispatch::Queue::main()->after(duration, [this, id] {
        std::function<void(SystemSoundID)> completion;
        {
            std::lock_guard lock(m_mutex);
            // Looked up now and not at play time: a completion added during the play still runs,
            // while a sound disposed of meanwhile gets neither a call nor a log line.
            auto found = m_completions.find(id);
            if (found == m_completions.end() || !m_sounds.count(id))
                return;
            // Copied so that it can run after the lock is released, even if it disposes of its own
            // sound.
            completion = found->second;
            append("completion " + String::number(id));
        }
        completion(id);
    });
}

void SystemSoundService::addSystemSoundCompletion(SystemSoundID id, std::function<void(SystemSoundID)> completion)
{
    std::lock_guard lock(m_mutex);
    if (m_sounds.count(id))
        m_completions[id] = std::move(completion);
}

void SystemSoundService::disposeSystemSound(SystemSoundID id)
{
    std::function<void(SystemSoundID)> completion;
    std::lock_guard lock(m_mutex);
    append("dispose " + String::number(id) + (m_sounds.erase(id) ? "" : " unknown"));
    // Destroyed after the lock is released, with what it holds.
    if (auto found = m_completions.find(id); found != m_completions.end()) {
        completion = std::move(found->second);
        m_completions.erase(found);
    }
}

bool SystemSoundService::isSystemSound(SystemSoundID id) const
{
    std::lock_guard lock(m_mutex);
    return m_sounds.count(id) != 0;
}

size_t SystemSoundService::liveSoundCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sounds.size();
}

double SystemSoundService::playDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_playDuration;
}

void SystemSoundService::setPlayDuration(double seconds)
{
    std::lock_guard lock(m_mutex);
    // NaN, infinities and negative values become 0, which leaves a delay the queue can use.
    m_playDuration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

std::vector<String> SystemSoundService::record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

void SystemSoundService::reset()
{
    // Declared before the lock, so the old completions are destroyed after it is released; what
    // they hold may call back into the service when it dies.
    std::map<SystemSoundID, std::function<void(SystemSoundID)>> completions;
    std::lock_guard lock(m_mutex);
    completions.swap(m_completions);
    m_sounds.clear();
    m_record.clear();
    m_playDuration = defaultPlayDuration;
    m_nextID = 1;
}

} // namespace pf
