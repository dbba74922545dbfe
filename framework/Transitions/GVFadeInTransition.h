#pragma once

#include "framework/Transitions/GVViewControllerTransition.h"

// The incoming view fades in over the outgoing one, which stays opaque underneath; the incoming layer is
// rasterised at the main screen's scale while it fades.
class GVFadeInTransition : public GVViewControllerTransition {
public:
    GVFadeInTransition()
        : GVViewControllerTransition(true)
    {
    }
    static std::shared_ptr<GVFadeInTransition> transition() { return std::make_shared<GVFadeInTransition>(); }

    void prepareTransition() override;
    void performTransition() override;
    void cleanupTransition() override;

    pf::String className() const override { return "GVFadeInTransition"; }

protected:
    std::shared_ptr<GVTransition> makeInstance() const override { return std::make_shared<GVFadeInTransition>(); }
};
