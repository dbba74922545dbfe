/*
 * Fills an action sheet with auto-stop choices and carries the picked one to the player. Each row
 * is a pair of mode and timer time: that pair decides the check mark when the sheet is built, and
 * the row's handler passes it to applyChoice() when tapped. The sheet is a snapshot, so a change
 * in the player afterwards does not move the check mark.
 */
#include "framework/AV/NowPlaying/GVSleepTimerController.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"
#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/ui/AlertController.h"

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

} // namespace

std::shared_ptr<GVSleepTimerController> GVSleepTimerController::initWithPlayer(
    const std::shared_ptr<GVAVPlayer>& player)
{
    auto controller = std::make_shared<GVSleepTimerController>();
    controller->m_player = player;
    return controller;
}

std::shared_ptr<pf::AlertController> GVSleepTimerController::alertControllerForSleepTimer()
{
    auto alert = pf::AlertController::create(pf::String(), pf::String(), pf::AlertControllerStyle::ActionSheet);
    for (double minutes : { 0, 5, 10, 15, 30, 45, 60 })
        addActionForTime(minutes, alert);
    addActionWithTitle(localized("When Current Episode Ends"), 3, 0, alert);
    // Without a player or a current item the chapter choice is left out, while the episode choice
    // is offered regardless.
    auto item = m_player ? m_player->currentItem() : nullptr;
    if (item && !item->timeChapters().empty())
        addActionWithTitle(localized("When Current Chapter Ends"), 2, 0, alert);
    alert->addAction(pf::AlertAction::create(localized("Cancel"), pf::AlertActionStyle::Cancel));
    return alert;
}

void GVSleepTimerController::addActionForTime(double minutes, const std::shared_ptr<pf::AlertController>& alert)
{
    if (minutes == 0) {
        addActionWithTitle(localized("Off"), 0, 0, alert);
        return;
    }
    // For example, 45 gives mode 1 with 2700 seconds.
    pf::String title = minutes == 60
        ? localized("In One Hour")
        : pf::format(localized("In %@ Minutes"), GVAccessibilityLocalizedNumber(pf::Value(minutes)));
    addActionWithTitle(title, 1, minutes * 60, alert);
}

void GVSleepTimerController::addActionWithTitle(
    const pf::String& title, uint64_t autoStop, double timerTime, const std::shared_ptr<pf::AlertController>& alert)
{
    // Needs a controller already owned by a shared_ptr, as initWithPlayer() makes it.
    auto self = std::static_pointer_cast<GVSleepTimerController>(shared_from_this());
    auto action = pf::AlertAction::create(title, pf::AlertActionStyle::Default,
        [self, autoStop, timerTime](pf::AlertAction&) { self->applyChoice(autoStop, timerTime); });
    // A missing player reads as mode 0 and time 0, so "Off" is the checked row.
    uint64_t currentMode = m_player ? m_player->autoStop() : 0;
    double currentTime = m_player ? m_player->autoStopTimerTime() : 0;
    // The mode alone is not enough: six timed rows share mode 1 and differ only in time. Exact
    // comparison suits these whole numbers of seconds.
    action->setChecked(currentMode == autoStop && currentTime == timerTime);
    alert->addAction(action);
}

void GVSleepTimerController::applyChoice(uint64_t autoStop, double timerTime)
{
    if (m_player) {
        // Through 0 first, so that choosing the mode in force starts it afresh.
        m_player->setAutoStop(0);
        m_player->setAutoStop(autoStop);
        m_player->setAutoStopTimerTime(timerTime);
    }
    // Runs even without a player, so the delegate hears of each choice; a delegate that is gone is
    // skipped.
    if (auto delegate = m_delegate.lock())
        delegate->sleepTimerViewController(*this, autoStop);
}
