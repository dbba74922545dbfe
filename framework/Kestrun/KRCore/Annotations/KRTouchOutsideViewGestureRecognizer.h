#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRTouchOutsideViewGestureRecognizerTarget.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>
#include <unordered_set>

// Notices a touch that begins outside a watched view. On the first touches it sees, it sends its actions at once
// when none of them lies inside the watch view and no other finger is down, and then fails, so the touch still
// reaches whatever lies under it. A finger landing outside while another one is already down makes it begin instead,
// without sending anything. It is its own delegate and keeps its own targets (performed by selector through the
// runtime, with the recogniser as the argument); the platform's target list stays empty. Main thread only.
class KRTouchOutsideViewGestureRecognizer : public pf::GestureRecognizer, public pf::GestureRecognizerDelegate {
public:
    static std::shared_ptr<KRTouchOutsideViewGestureRecognizer> create(
        const pf::ObjectRef& target, const pf::String& action, const std::shared_ptr<pf::View>& watchView);

    std::shared_ptr<pf::View> watchView() const { return m_watchView.lock(); }
    void setWatchView(const std::shared_ptr<pf::View>& view) { m_watchView = view; }

    void addTarget(const pf::ObjectRef& target, const pf::String& action) override;
    // A null target matches every record, as does a null action.
    void removeTarget(const pf::Object* target, const pf::String& action) override;
    size_t targetCount() const { return m_targets.size(); }

    void touchesBegan(const pf::TouchSet&, const pf::Event&) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWith(pf::GestureRecognizer&, pf::GestureRecognizer&) override
    {
        return false;
    }

    pf::String className() const override { return "KRTouchOutsideViewGestureRecognizer"; }

private:
    std::weak_ptr<pf::View> m_watchView;
    std::unordered_set<KRTouchOutsideViewGestureRecognizerTarget, KRTouchOutsideViewGestureRecognizerTarget::Hash>
        m_targets;
};
