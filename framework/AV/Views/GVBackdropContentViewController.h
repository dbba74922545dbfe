#pragma once

#include "platform/ui/BackdropView.h"
#include "platform/ui/ViewController.h"

#include <memory>

// A container that shows one child controller on a blurred backdrop: its view is a backdrop filling the main
// screen, and the content controller's view fills the backdrop's content view. It presents itself over full screen
// with a blur. Main thread only.
class GVBackdropContentViewController : public pf::ViewController {
public:
    static constexpr int64_t defaultBackdropStyle = 2010;

    static std::shared_ptr<GVBackdropContentViewController> create(std::shared_ptr<pf::ViewController> content);
    GVBackdropContentViewController();
    // Lets go of the transitioning delegate first.
    ~GVBackdropContentViewController() override;

    int64_t backdropViewPrivateStyle() const { return m_backdropViewPrivateStyle; }
    // A loaded backdrop takes on the new style.
    void setBackdropViewPrivateStyle(int64_t);
    const std::shared_ptr<pf::ViewController>& contentViewController() const { return m_contentViewController; }
    // The old content leaves (as a child and from the view), the new one takes its place.
    void setContentViewController(std::shared_ptr<pf::ViewController>);
    bool metricsEnabled() const { return false; }

    void loadView() override;
    // The loaded view as the backdrop it is.
    std::shared_ptr<pf::BackdropView> backdropView();

    pf::String className() const override { return "GVBackdropContentViewController"; }

private:
    int64_t m_backdropViewPrivateStyle { defaultBackdropStyle };
    std::shared_ptr<pf::ViewController> m_contentViewController;
};
