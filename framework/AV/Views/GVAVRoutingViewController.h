#pragma once

#include "platform/av/RoutePickerViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/PopoverPresentationController.h"

#include <cstdint>
#include <memory>

class GVAVPlayer;

// An action sheet hosting the platform's route picker above a Cancel action. The sheet is as tall as the picker's
// contents, at most 500 points, and follows them as they change; it dismisses itself when the user picks a route
// (which then names the player's video view's wireless route) or when the picker shows its debug screen. Main
// thread only.
class GVAVRoutingViewController : public pf::AlertController,
                                  public pf::RoutePickerViewControllerDelegate,
                                  public pf::PopoverPresentationControllerDelegate {
public:
    static constexpr double maximumContentHeight = 500;

    GVAVRoutingViewController();
    // Without mirroring.
    static std::shared_ptr<GVAVRoutingViewController> initWithType(int64_t itemType);
    static std::shared_ptr<GVAVRoutingViewController> initWithType(int64_t itemType, bool includeMirroring);

    void updateContentViewController();
    // The picker's preferred content size, no taller than maximumContentHeight.
    pf::Size computedPreferredContentSize() const;
    // The preferred size, as last computed.
    pf::Size preferredContentSize() const override { return m_preferredSize; }

    void routingViewController(pf::RoutePickerViewController&, const pf::MediaRoute&) override;
    void routingViewControllerDidUpdateContents(pf::RoutePickerViewController&) override;
    void routingViewControllerDidShowWavryDebugScreen(pf::RoutePickerViewController&) override;

    const std::shared_ptr<GVAVPlayer>& player() const { return m_player; }
    void setPlayer(const std::shared_ptr<GVAVPlayer>& player) { m_player = player; }
    const std::shared_ptr<pf::RoutePickerViewController>& routingViewController() const
    {
        return m_routingViewController;
    }
    void setRoutingViewController(const std::shared_ptr<pf::RoutePickerViewController>& picker)
    {
        m_routingViewController = picker;
    }
    pf::Size preferredSize() const { return m_preferredSize; }
    void setPreferredSize(pf::Size size) { m_preferredSize = size; }

    pf::String className() const override { return "GVAVRoutingViewController"; }

private:
    std::shared_ptr<GVAVPlayer> m_player;
    std::shared_ptr<pf::RoutePickerViewController> m_routingViewController;
    pf::Size m_preferredSize;
};
