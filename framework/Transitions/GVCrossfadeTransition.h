/*
 * Declares a view controller transition that works through three stage overrides, prepare, perform
 * and cleanup, in that order.
 */
#pragma once

#include "framework/Transitions/GVViewControllerTransition.h"

// The incoming view fades in while the outgoing one fades out.
class GVCrossfadeTransition : public GVViewControllerTransition {
public:
    GVCrossfadeTransition()
        : GVViewControllerTransition(true)
    {
    }
    static std::shared_ptr<GVCrossfadeTransition> transition() { return std::make_shared<GVCrossfadeTransition>(); }

    void prepareTransition() override;
    void performTransition() override;
    void cleanupTransition() override;

    pf::String className() const override { return "GVCrossfadeTransition"; }

protected:
    // A subclass that does not override this gets a plain crossfade from it.
    std::shared_ptr<GVTransition> makeInstance() const override { return std::make_shared<GVCrossfadeTransition>(); }
};
