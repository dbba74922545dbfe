#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

class GVAVPlayer;
class GVSleepTimerController;

namespace pf {
class AlertController;
}

class GVSleepTimerDelegate {
public:
    virtual ~GVSleepTimerDelegate() = default;
    // Told after every choice has been applied to the player, with the auto-stop mode chosen.
    virtual void sleepTimerViewController(GVSleepTimerController&, uint64_t stopMode) = 0;
};

// Builds the sheet of sleep-timer choices for one player: off, after a number of minutes, at the end of the
// episode, at the end of the chapter (when the item has time chapters), and cancel. The choice in force is checked;
// picking one applies it to the player's auto-stop and tells the delegate. Each sheet reads the player's state when
// it is built. Main thread only.
class GVSleepTimerController : public pf::Object {
public:
    static std::shared_ptr<GVSleepTimerController> initWithPlayer(const std::shared_ptr<GVAVPlayer>&);

    // A new action sheet without title or message. Its handlers keep this controller alive.
    std::shared_ptr<pf::AlertController> alertControllerForSleepTimer();
    // 0 is "Off" (mode 0), 60 "In One Hour", any other value "In %@ Minutes"; the timer time is minutes × 60.
    void addActionForTime(double minutes, const std::shared_ptr<pf::AlertController>&);
    // A default-style action that applies the mode and timer time, checked when both are the player's now.
    void addActionWithTitle(
        const pf::String& title, uint64_t autoStop, double timerTime, const std::shared_ptr<pf::AlertController>&);

    std::shared_ptr<GVSleepTimerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVSleepTimerDelegate>& delegate) { m_delegate = delegate; }
    const std::shared_ptr<GVAVPlayer>& player() const { return m_player; }
    void setPlayer(const std::shared_ptr<GVAVPlayer>& player) { m_player = player; }

    pf::String className() const override { return "GVSleepTimerController"; }

private:
    void applyChoice(uint64_t autoStop, double timerTime);

    std::weak_ptr<GVSleepTimerDelegate> m_delegate;
    std::shared_ptr<GVAVPlayer> m_player;
};
