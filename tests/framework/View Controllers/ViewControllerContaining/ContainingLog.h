/*
 * Records which view controller calls arrive, and in what order, so that tests can compare whole
 * sequences instead of single flags. Controllers append "name call" lines to one shared list, then
 * hand over to the base class, which does the real work and may pass the call on to children. A
 * test registers the class once, clears the list before the part it is interested in and compares
 * the rest with a Lines value.
 */
#pragma once

#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

// A controller that writes its appearance, containment and rotation calls into a shared log under its name, and
// then runs what the base runs. It registers itself, as every C++ subclass of a dynamic class does.
class LoggedController : public pf::ViewController {
public:
    static std::vector<std::string>& log()
    {
        // Created on first use and shared by all instances, which is what puts the lines of a
        // parent and its children into one order.
        static std::vector<std::string> lines;
        return lines;
    }
    static void registerClasses()
    {
        // The parent class is given by name, so the test suites register the platform's controller
        // classes before they call this.
        pf::ClassRegistry::shared().registerClass<LoggedController>("LoggedController", "ViewController");
    }

    LoggedController() = default;
    explicit LoggedController(std::string name, bool forwards = true)
        : m_name(std::move(name))
        , m_forwards(forwards)
    {
    }

    void viewWillAppear(bool animated) override
    {
        // Written before the base runs, here and in the other overrides, so whatever the base
        // forwards to children is logged after the parent's own line.
        note("viewWillAppear", animated);
        ViewController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        note("viewDidAppear", animated);
        ViewController::viewDidAppear(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        note("viewWillDisappear", animated);
        ViewController::viewWillDisappear(animated);
    }
    void viewDidDisappear(bool animated) override
    {
        note("viewDidDisappear", animated);
        ViewController::viewDidDisappear(animated);
    }
    void willMoveToParentViewController(ViewController* parent) override
    {
        log().push_back(m_name + (parent ? " willMoveToParent" : " willMoveToParent nil"));
        ViewController::willMoveToParentViewController(parent);
    }
    void didMoveToParentViewController(ViewController* parent) override
    {
        log().push_back(m_name + (parent ? " didMoveToParent" : " didMoveToParent nil"));
        ViewController::didMoveToParentViewController(parent);
    }
    void didReceiveMemoryWarning() override
    {
        log().push_back(m_name + " didReceiveMemoryWarning");
        ViewController::didReceiveMemoryWarning();
    }
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration) override
    {
        log().push_back(m_name + " willRotate " + std::to_string(int(orientation)));
        ViewController::willRotateToInterfaceOrientation(orientation, duration);
    }
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration) override
    {
        // The interface orientation is read before the base call, so the line shows what the
        // controller held on entry.
        log().push_back(m_name + " willAnimateRotation " + std::to_string(int(orientation)) + " interface "
            + std::to_string(int(interfaceOrientation())));
        ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    }
    void didRotateFromInterfaceOrientation(pf::InterfaceOrientation orientation) override
    {
        log().push_back(m_name + " didRotate " + std::to_string(int(orientation)));
        ViewController::didRotateFromInterfaceOrientation(orientation);
    }
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
    bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const override
    {
        // A false flag switches forwarding off for this controller; a true one leaves the answer
        // to the base class.
        return m_forwards && ViewController::automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
    }
    // The angle brackets belong to the text that the transition messages print, and the tests
    // search for them.
    pf::String description() const override { return pf::String("<" + m_name + ">"); }

private:
    void note(const std::string& call, bool animated)
    {
        log().push_back(m_name + " " + call + (animated ? " YES" : " NO"));
    }
    std::string m_name { "controller" };
    bool m_forwards { true };
};

using Lines = std::vector<std::string>;
