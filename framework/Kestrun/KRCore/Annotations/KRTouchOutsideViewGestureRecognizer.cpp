/*
 * Tells its targets about a touch that starts outside the watched view. The targets sit in a set
 * filled by addTarget, and touchesBegan decides the whole outcome: it tests the new touches
 * against the view, then the event for other fingers, sends the actions if both tests allow it,
 * and sets the state last.
 */
#include "framework/Kestrun/KRCore/Annotations/KRTouchOutsideViewGestureRecognizer.h"

#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Event.h"

#include <algorithm>
#include <vector>

std::shared_ptr<KRTouchOutsideViewGestureRecognizer> KRTouchOutsideViewGestureRecognizer::create(
    const pf::ObjectRef& target, const pf::String& action, const std::shared_ptr<pf::View>& watchView)
{
    auto recognizer = std::make_shared<KRTouchOutsideViewGestureRecognizer>();
    recognizer->m_watchView = watchView;
    recognizer->setDelegate(recognizer);
    recognizer->addTarget(target, action);
    return recognizer;
}

void KRTouchOutsideViewGestureRecognizer::addTarget(const pf::ObjectRef& target, const pf::String& action)
{
    // The set drops a repeated pair of target and action, so adding it twice still sends the
    // action once.
    m_targets.emplace(target, action);
}

void KRTouchOutsideViewGestureRecognizer::removeTarget(const pf::Object* target, const pf::String& action)
{
    // Matching uses the stored identity, not the weak reference, so records whose target is gone
    // can still be removed.
    std::erase_if(m_targets, [&](const KRTouchOutsideViewGestureRecognizerTarget& record) {
        return (!target || record.targetIdentity() == target) && (action.isNull() || record.action() == action);
    });
}

void KRTouchOutsideViewGestureRecognizer::touchesBegan(const pf::TouchSet& touches, const pf::Event& event)
{
    auto watch = m_watchView.lock();
    // One touch within the bounds is enough to count as inside. Once the watched view is gone,
    // every touch counts as outside.
    bool inside = watch && std::any_of(touches.begin(), touches.end(), [&](const std::shared_ptr<pf::Touch>& touch) {
        return watch->bounds().contains(touch->locationInView(watch.get()));
    });
    // Another finger is a touch that the event lists but that is not among those just begun.
    bool others = std::any_of(
        event.allTouches().begin(), event.allTouches().end(), [&](const std::shared_ptr<pf::Touch>& touch) {
            return std::find(touches.begin(), touches.end(), touch) == touches.end();
        });
    if (!inside && !others) {
        // A copy: an action may remove targets or drop the recogniser.
        std::vector<KRTouchOutsideViewGestureRecognizerTarget> records(m_targets.begin(), m_targets.end());
        // Keeps the recogniser alive until the loop ends, even if an action drops the last other
        // reference.
        auto self = shared_from_this();
        for (const auto& record : records) {
            if (auto target = record.target())
                pf::ClassRegistry::shared().perform(*target, record.action(), { pf::Value(self) });
        }
    }
    setState(others && !inside ? pf::GestureRecognizerState::Began : pf::GestureRecognizerState::Failed);
}
