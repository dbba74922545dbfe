#pragma once

#include "platform/dispatch/RecursiveLock.h"
#include "podcasts/Classes/Database/Updater/MTDictionaryDiff.h"

#include <atomic>
#include <memory>

// Feeds the whole content of the process's standard preferences to the dictionary diff each time preferences
// change, so that its callbacks hear of the watched keys that changed. Running from creation until stop() or until
// it goes away. Deliveries come on the thread that changed the preferences; they are serialised by the notifier's
// own lock, which the callbacks run under.
class MTDefaultsChangeNotifier : public MTDictionaryDiff {
public:
    // Starts at once; the caller then sets the keys with setProperties() and adds its callbacks.
    static std::shared_ptr<MTDefaultsChangeNotifier> create();
    ~MTDefaultsChangeNotifier() override;

    // Registers for the preferences did-change notification and takes the current preferences as the first
    // dictionary; nothing when already running.
    void start();
    // Nothing when not running.
    void stop();
    bool isRunning() const { return m_running; }

    void _defaultsChanged();

    // Deliveries may come from any thread at any time, so these two take the notifier's lock.
    void setProperties(const pf::Set&);
    void addCallback(Callback);

    pf::String className() const override { return "MTDefaultsChangeNotifier"; }

private:
    MTDefaultsChangeNotifier() = default;

    pf::RecursiveLock m_lock;
    std::atomic<bool> m_running { false };
};
