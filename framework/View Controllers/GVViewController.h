#pragma once

#include "framework/Themes/GVTheme.h"
#include "framework/Transitions/GVViewControllerTransition.h"
#include "platform/ui/ViewController.h"

#include <deque>
#include <memory>

// The framework's base view controller. It knows whether it is on screen and whether it is rotating, keeps a
// theme, and runs a first-in-first-out queue of child transitions: a container asks it to replace one child by
// another, and the transitions start one at a time, in the order asked, with user interaction off while one runs.
// The completion of one fires the next from within the completion call, so a chain whose parent view is not loaded
// completes within the first request. Main thread only.
// Registers GVViewController with the runtime (once), with the operations others may decorate.
void registerGVViewControllerClasses();

class GVViewController : public pf::ViewController, public GVTransitionParent {
public:
    explicit GVViewController(const pf::String& nibName = pf::String());
    ~GVViewController() override;
    // A controller made and given its initCommon.
    static std::shared_ptr<GVViewController> create(const pf::String& nibName = pf::String());
    static bool canHostChildViewControllers() { return true; }

    // Empty hooks for subclasses: set up after creation, drop views (before the platform unloads the view, and when
    // the controller goes).
    virtual void initCommon() { }
    virtual void releaseViews() { }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isRotating() const { return m_rotating; }
    const std::shared_ptr<GVTheme>& theme() const { return m_theme; }
    void setTheme(std::shared_ptr<GVTheme> theme) { m_theme = std::move(theme); }
    const std::shared_ptr<GVViewControllerTransition>& transitionItem() const { return m_transitionItem; }
    void setTransitionItem(std::shared_ptr<GVViewControllerTransition> item) { m_transitionItem = std::move(item); }
    // Always NO; the stored flag is kept and not consulted.
    bool definesTransitionContext() const { return false; }
    void setDefinesTransitionContext(bool defines) { m_definesTransitionContext = defines; }
    const std::deque<std::shared_ptr<GVViewControllerTransition>>& pendingTransitions() const
    {
        return m_pendingTransitions;
    }
    const std::shared_ptr<GVViewControllerTransition>& currentTransition() const { return m_currentTransition; }

    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override;
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void didRotateFromInterfaceOrientation(pf::InterfaceOrientation) override;

    // A container's request to replace a child: a copy of the given transition (or a non-animated swap) is queued
    // and returned. A missing to-controller, equal controllers or a transition that is not a view-controller
    // transition raise before anything is queued.
    std::shared_ptr<GVViewControllerTransition> transitionFromViewController(
        const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
        const std::shared_ptr<GVTransition>& transition, bool reverse);
    // The inner queuing step. It dispatches through the runtime, so that a decoration can wrap it.
    std::shared_ptr<GVViewControllerTransition> _transitionFromViewController(
        const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
        const std::shared_ptr<GVTransition>& transition, bool reverse);
    std::shared_ptr<GVViewControllerTransition> builtInTransitionFromViewController(
        const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
        const std::shared_ptr<GVTransition>& transition, bool reverse);
    void addTransition(const std::shared_ptr<GVViewControllerTransition>&);
    void processPendingTransitions();
    // Raises, with the transition current and the child not added, when the from-controller is not this one's
    // child, its view lies outside this one's, or a controller is missing.
    void fireTransition(const std::shared_ptr<GVViewControllerTransition>&);

    std::optional<bool> shouldPerformChildTransition(GVTransition&) override { return true; }
    void childTransitionDidComplete(GVTransition&, bool finished) override;

    pf::String className() const override { return "GVViewController"; }

private:
    std::shared_ptr<GVViewController> self() { return std::static_pointer_cast<GVViewController>(shared_from_this()); }

    bool m_visible { false };
    bool m_rotating { false };
    bool m_definesTransitionContext { false };
    std::shared_ptr<GVTheme> m_theme;
    std::shared_ptr<GVViewControllerTransition> m_transitionItem;
    std::deque<std::shared_ptr<GVViewControllerTransition>> m_pendingTransitions;
    std::shared_ptr<GVViewControllerTransition> m_currentTransition;
};
