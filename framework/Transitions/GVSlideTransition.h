#pragma once

#include "framework/Transitions/GVViewControllerTransition.h"

// The incoming view slides in from one side (0 the left, 1 the right, 2 above, 3 below; mirrored when reversed)
// while the outgoing one slides out the other way and fades. Other types set no offset: the new view shows in place
// while the old one fades.
class GVSlideTransition : public GVViewControllerTransition {
public:
    GVSlideTransition();
    static std::shared_ptr<GVSlideTransition> transition() { return std::make_shared<GVSlideTransition>(); }

    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }

    void prepareTransition() override;
    void performTransition() override;
    void cleanupTransition() override;

    pf::String className() const override { return "GVSlideTransition"; }

protected:
    std::shared_ptr<GVTransition> makeInstance() const override { return std::make_shared<GVSlideTransition>(); }
    void copyConfigurationTo(GVTransition&) const override;

private:
    int32_t m_type { 0 };
};
