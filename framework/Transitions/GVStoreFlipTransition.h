#pragma once

#include "framework/Transitions/GVViewControllerTransition.h"
#include "platform/ui/Layer.h"

// The outgoing and the incoming view turn like the front and the back of a shallow box: two wood side walls, each a
// fifth of the width deep, close it, and the box turns half a revolution about the vertical axis while it recedes
// and comes forward again. Eight layer animations (four turns, four depth moves) run with the transition as their
// delegate, so it ends once, after the last. The faces are single-sided: only the one towards the viewer shows.
class GVStoreFlipTransition : public GVViewControllerTransition {
public:
    GVStoreFlipTransition();
    static std::shared_ptr<GVStoreFlipTransition> transition() { return std::make_shared<GVStoreFlipTransition>(); }
    static bool supportsPresentationTransition() { return false; }

    // 1 turns by +π, anything else by −π.
    int32_t flipSide() const { return m_flipSide; }
    void setFlipSide(int32_t side) { m_flipSide = side; }
    const std::shared_ptr<pf::Layer>& leftSide() const { return m_leftSide; }
    const std::shared_ptr<pf::Layer>& rightSide() const { return m_rightSide; }
    const std::shared_ptr<pf::View>& fromViewContainer() const { return m_fromViewContainer; }
    const std::shared_ptr<pf::View>& toViewContainer() const { return m_toViewContainer; }

    void prepareTransition() override;
    void performTransition() override;
    void cleanupTransition() override;

    pf::String className() const override { return "GVStoreFlipTransition"; }

protected:
    std::shared_ptr<GVTransition> makeInstance() const override { return std::make_shared<GVStoreFlipTransition>(); }
    void copyConfigurationTo(GVTransition&) const override;

private:
    void rotateLayer(pf::Layer&, double angle);
    void translateLayer(pf::Layer&, double amount);

    int32_t m_flipSide { 0 };
    std::shared_ptr<pf::Layer> m_leftSide;
    std::shared_ptr<pf::Layer> m_rightSide;
    std::shared_ptr<pf::View> m_fromViewContainer;
    std::shared_ptr<pf::View> m_toViewContainer;
};
