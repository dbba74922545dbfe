#pragma once

#include "framework/View Controllers/GVSplitViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverController.h"

#include <cstdint>
#include <memory>

class GVSplitPopViewController;

class GVSplitPopViewControllerDelegate {
public:
    virtual ~GVSplitPopViewControllerDelegate() = default;
    virtual pf::InterfaceOrientation currentInterfaceOrientation() = 0;
    // The item that will open the popover; the delegate places it in its bar.
    virtual std::shared_ptr<pf::BarButtonItem> addBarButtonItemForPopover(GVSplitPopViewController&) = 0;
    virtual void removeBarButtonItemForPopover(GVSplitPopViewController&, const std::shared_ptr<pf::BarButtonItem>&)
        = 0;
    virtual void splitPopViewControllerDidSwitchToPopover(GVSplitPopViewController&, bool) { }
    virtual void splitPopViewControllerShowingPopover(GVSplitPopViewController&, bool) { }
};

// On a tablet in portrait the left controller moves into a popover that a bar item opens; in landscape (or with
// forceSplit) it returns to the split. The delegate supplies and takes back the item. Main thread only.
class GVSplitPopViewController : public GVSplitViewController, public pf::PopoverControllerDelegate {
public:
    // initWithNibName:bundle:, then style 1.
    static std::shared_ptr<GVSplitPopViewController> create(const pf::String& nibName = pf::String());
    explicit GVSplitPopViewController(const pf::String& nibName = pf::String());
    ~GVSplitPopViewController() override;

    std::shared_ptr<GVSplitPopViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVSplitPopViewControllerDelegate>& delegate) { m_delegate = delegate; }
    pf::Size popoverContentSize() const { return m_popoverContentSize; }
    void setPopoverContentSize(pf::Size size) { m_popoverContentSize = size; }
    bool popoverMode() const { return m_popoverMode; }
    void setPopoverMode(bool mode) { m_popoverMode = mode; }
    const std::shared_ptr<pf::PopoverController>& popover() const { return m_popover; }
    const std::shared_ptr<pf::BarButtonItem>& barButtonPopSource() const { return m_barButtonPopSource; }
    // 1: the popover's clear background style; other values leave the platform's.
    int32_t style() const { return m_style; }
    void setStyle(int32_t style) { m_style = style; }
    const pf::ClassRef& popoverBackgroundViewClass() const { return m_popoverBackgroundViewClass; }
    void setPopoverBackgroundViewClass(const pf::ClassRef& type) { m_popoverBackgroundViewClass = type; }
    bool forceSplit() const { return m_forceSplit; }
    void setForceSplit(bool force) { m_forceSplit = force; }

    // Raises "<class> needs delegate set" without a delegate.
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void viewDidLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;
    void releaseViews() override;

    void setupModeForOrientation(pf::InterfaceOrientation);
    void setupSplitMode();
    void setupPopoverMode();
    void dismissPopoverAnimated(bool animated);
    // The sender when it is a bar item, else barButtonPopSource.
    void onPopoverButtonClick(const pf::ObjectRef& sender);
    void popoverControllerDidDismissPopover(pf::PopoverController&) override;

    pf::String className() const override { return "GVSplitPopViewController"; }

private:
    std::shared_ptr<GVSplitPopViewController> self()
    {
        return std::static_pointer_cast<GVSplitPopViewController>(shared_from_this());
    }

    std::weak_ptr<GVSplitPopViewControllerDelegate> m_delegate;
    pf::Size m_popoverContentSize;
    bool m_popoverMode { false };
    std::shared_ptr<pf::PopoverController> m_popover;
    std::shared_ptr<pf::BarButtonItem> m_barButtonPopSource;
    int32_t m_style { 0 };
    pf::ClassRef m_popoverBackgroundViewClass;
    bool m_forceSplit { false };
};
