/*
 * Keeps one record per touch that is down, naming the recognisers that follow it, and from these
 * records works out which recogniser hooks run and which touches the views still get. A touch
 * needs touchBegan before deliver, since without a record it reaches no recogniser, and
 * touchesFinished has to come after the last deliver and touchesForViews for it. Hooks run by
 * deliver may change a recogniser's state, which calls back into isPrevented and recognized while
 * deliver is still looping.
 */
#include "platform/ui/GestureEnvironment.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace pf {

namespace {

    bool isActive(GestureRecognizerState state)
    {
        return state == GestureRecognizerState::Possible || state == GestureRecognizerState::Began
            || state == GestureRecognizerState::Changed;
    }

    template <typename List, typename Item> bool contains(const List& list, const Item& item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    bool isUnderWay(GestureRecognizerState state)
    {
        return state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed;
    }

    bool follows(const std::vector<std::shared_ptr<GestureRecognizer>>& recognizers, const GestureRecognizer* one)
    {
        return std::any_of(recognizers.begin(), recognizers.end(), [&](const auto& r) { return r.get() == one; });
    }

} // namespace

GestureEnvironment::Record* GestureEnvironment::recordOf(const Touch* touch)
{
    for (auto& record : m_records) {
        if (record.touch.get() == touch)
            return &record;
    }
    return nullptr;
}

void GestureEnvironment::touchBegan(const std::shared_ptr<Touch>& touch)
{
    // A touch that already has a record keeps it, so its list of recognisers and its flags are not
    // started afresh.
    if (recordOf(touch.get()))
        return;
    Record record { touch, {}, false, false };
    for (auto view = touch->view(); view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            // A recogniser that finished earlier in this sequence stays out until sequenceEnded
            // has reset it.
            if (!recognizer->isEnabled() || !isActive(recognizer->state()))
                continue;
            record.recognizers.push_back(recognizer);
            if (!contains(m_participants, recognizer))
                m_participants.push_back(recognizer);
        }
    }
    m_records.push_back(std::move(record));
}

void GestureEnvironment::deliver(TouchPhase phase, const TouchSet& touches, const Event& event)
{
    if (touches.empty())
        return;
    // A copy: a hook may add or remove recognisers.
    auto participants = m_participants;
    for (const auto& recognizer : participants) {
        TouchSet own;
        for (const auto& touch : touches) {
            // Looked up for each recogniser in turn, because an earlier hook may have led to
            // forget, which strikes a recogniser from the records; its own set is then empty and
            // it is skipped.
            auto* record = recordOf(touch.get());
            if (record && follows(record->recognizers, recognizer.get()))
                own.push_back(touch);
        }
        if (own.empty())
            continue;
        // A finished or disabled recogniser hears no hooks, yet its touches are still added and
        // removed below, so its touch list keeps matching the fingers.
        bool listens = recognizer->isEnabled() && isActive(recognizer->state());
        switch (phase) {
        case TouchPhase::Began:
            // Added before the hook, so that the touch count and centroid read inside touchesBegan
            // include the new fingers.
            recognizer->addTouches(own);
            if (listens)
                recognizer->touchesBegan(own, event);
            // Fingers that join a gesture under way belong to it from the start.
            if (isUnderWay(recognizer->state()))
                takeTouches(*recognizer);
            break;
        case TouchPhase::Moved:
            if (listens)
                recognizer->touchesMoved(own, event);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (listens) {
                if (phase == TouchPhase::Ended)
                    recognizer->touchesEnded(own, event);
                else
                    recognizer->touchesCancelled(own, event);
            }
            // Removed after the hook, so that a subclass can still read the location of the
            // fingers that are leaving.
            recognizer->removeTouches(own);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
}

void GestureEnvironment::touchesFinished(const TouchSet& touches)
{
    std::erase_if(m_records, [&](const Record& record) { return contains(touches, record.touch); });
}

TouchSet GestureEnvironment::touchesForViews(const TouchSet& touches) const
{
    TouchSet shown;
    for (const auto& touch : touches) {
        auto record = std::find_if(
            m_records.begin(), m_records.end(), [&](const Record& candidate) { return candidate.touch == touch; });
        // A touch without a record counts as not taken and is shown to the views.
        if (record == m_records.end() || !record->taken)
            shown.push_back(touch);
    }
    return shown;
}

void GestureEnvironment::touchSeenByView(const std::shared_ptr<Touch>& touch)
{
    if (auto* record = recordOf(touch.get()))
        record->seenByView = true;
}

void GestureEnvironment::sequenceEnded()
{
    // Emptying the lists first makes isTracking() false, so a recogniser cancelled below is reset
    // by setState itself once its actions are sent. The second check then resets those that had
    // finished earlier, and reset() is not run twice.
    auto participants = std::move(m_participants);
    m_participants.clear();
    m_records.clear();
    for (const auto& recognizer : participants) {
        auto state = recognizer->state();
        if (isUnderWay(state))
            recognizer->setState(GestureRecognizerState::Cancelled);
        if (!isActive(recognizer->state()))
            recognizer->resetToPossible();
    }
}

bool GestureEnvironment::shareATouch(const GestureRecognizer& a, const GestureRecognizer& b) const
{
    return std::any_of(m_records.begin(), m_records.end(),
        [&](const Record& record) { return follows(record.recognizers, &a) && follows(record.recognizers, &b); });
}

bool GestureEnvironment::simultaneous(GestureRecognizer& a, GestureRecognizer& b)
{
    // Each delegate is asked with its own recogniser as the first argument; the second is not
    // asked when the first says yes.
    auto first = a.delegate();
    auto second = b.delegate();
    return (first && first->gestureRecognizerShouldRecognizeSimultaneouslyWith(a, b))
        || (second && second->gestureRecognizerShouldRecognizeSimultaneouslyWith(b, a));
}

bool GestureEnvironment::isPrevented(const GestureRecognizer& recognizer) const
{
    auto& self = const_cast<GestureRecognizer&>(recognizer);
    return std::any_of(m_participants.begin(), m_participants.end(), [&](const auto& other) {
        auto state = other->state();
        // Only a gesture in began or changed blocks another here; one that has already ended does
        // not.
        return other.get() != &recognizer && isUnderWay(state) && shareATouch(recognizer, *other) && !simultaneous(self, *other);
    });
}

void GestureEnvironment::recognized(GestureRecognizer& recognizer)
{
    auto participants = m_participants;
    for (const auto& other : participants) {
        if (other.get() == &recognizer || other->state() != GestureRecognizerState::Possible)
            continue;
        // Sharing a touch means that records exist, so a recogniser failed here stays failed until
        // sequenceEnded instead of being reset at once.
        if (shareATouch(recognizer, *other) && !simultaneous(recognizer, *other))
            other->setState(GestureRecognizerState::Failed);
    }
    takeTouches(recognizer);
}

void GestureEnvironment::takeTouches(GestureRecognizer& recognizer)
{
    if (!recognizer.cancelsTouchesInView())
        return;
    TouchSet cancelled;
    for (auto& record : m_records) {
        if (record.taken || !follows(record.recognizers, &recognizer))
            continue;
        // All touches are marked before any view is told, so touchesForViews already hides them
        // while touchesCancelled runs. The mark also keeps a later call from cancelling the same
        // touch twice. With one finger that a view has seen and one just begun, both are taken but
        // only the first is cancelled.
        record.taken = true;
        if (record.seenByView)
            cancelled.push_back(record.touch);
    }
    if (cancelled.empty())
        return;
    auto event = Event::create(cancelled, cancelled.front()->timestamp());
    std::vector<std::shared_ptr<View>> views;
    for (const auto& touch : cancelled) {
        // Each view is listed once and so gets one call with all its cancelled touches; a touch
        // whose view is gone is passed over.
        if (auto view = touch->view(); view && !contains(views, view))
            views.push_back(view);
    }
    for (const auto& view : views) {
        TouchSet own;
        for (const auto& touch : cancelled) {
            if (touch->view() == view)
                own.push_back(touch);
        }
        view->touchesCancelled(own, *event);
    }
}

void GestureEnvironment::forget(const GestureRecognizer& recognizer)
{
    // A record stays even when its last recogniser goes, so the touch still counts as tracked and
    // a taken one stays hidden from the views.
    for (auto& record : m_records)
        std::erase_if(record.recognizers, [&](const auto& candidate) { return candidate.get() == &recognizer; });
    std::erase_if(m_participants, [&](const auto& candidate) { return candidate.get() == &recognizer; });
}

} // namespace pf
