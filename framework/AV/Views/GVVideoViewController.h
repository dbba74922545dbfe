#pragma once

#include "framework/AV/Views/GVVideoOverlayDelegate.h"
#include "framework/AV/Views/GVVideoPlaybackInlineView.h"
#include "framework/AV/Views/GVVideoPlaybackOverlayView.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

class GVAVPlayer;
class GVPlayerItem;
class GVVideoViewController;

class GVVideoViewControllerDelegate {
public:
    virtual ~GVVideoViewControllerDelegate() = default;
    // The user left the video with the overlay's Done button.
    virtual void overlayBackButtonTapped(GVVideoViewController&) { }
};

// The screen of one video of the engine: the engine's video view full size, the transport overlay and the inline
// overlay above it, toggled by a tap and hidden after 5 s without interaction; picture in picture on a two-finger
// double tap or from the overlay. Whoever presents it says whether each overlay may show at all. Main thread only.
class GVVideoViewController : public pf::ViewController,
                              public GVVideoOverlayDelegate,
                              public pf::GestureRecognizerDelegate {
public:
    static constexpr double idleTimeout = 5;

    // initWithItem:andPlayer:
    static std::shared_ptr<GVVideoViewController> create(
        const std::shared_ptr<GVPlayerItem>&, const std::shared_ptr<GVAVPlayer>&);
    GVVideoViewController(std::shared_ptr<GVPlayerItem>, std::shared_ptr<GVAVPlayer>);
    ~GVVideoViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // The background: black in a compact width; in a regular one black on a phone or with the inline overlay, else
    // clear. An unspecified width changes nothing.
    void traitCollectionDidChange(const std::optional<pf::TraitCollection>& previous) override;

    // Made on first use.
    const std::shared_ptr<GVVideoPlaybackOverlayView>& videoOverlayView();
    const std::shared_ptr<GVVideoPlaybackInlineView>& videoInlineView();
    const std::shared_ptr<pf::TapGestureRecognizer>& tap() const { return m_tap; }
    const std::shared_ptr<pf::TapGestureRecognizer>& pictureInPictureTap() const { return m_pictureInPictureTap; }

    bool canShowControlsOverlay() const { return m_canShowControlsOverlay; }
    void setCanShowControlsOverlay(bool);
    bool canShowInlineOverlay() const { return m_canShowInlineOverlay; }
    void setCanShowInlineOverlay(bool);
    // Readable only: showing and hiding change the overlays' hidden state, not these.
    bool controlsOverlayVisible() const { return m_controlsOverlayVisible; }
    bool inlineOverlayVisible() const { return m_inlineOverlayVisible; }

    // The animate and force flags change nothing.
    void setControlsOverlayVisible(bool visible) { setControlsOverlayVisible(visible, false, false); }
    void setControlsOverlayVisible(bool visible, bool animate) { setControlsOverlayVisible(visible, animate, false); }
    void setControlsOverlayVisible(bool visible, bool animate, bool force);
    void setInlineOverlayVisible(bool visible);

    // GVVideoOverlayDelegate.
    void overlayTappedBackButton(GVVideoOverlay&) override;
    void overlayDidBeginUserEvent(GVVideoOverlay&, uint64_t event) override;
    void overlayDidCancelUserEvent(GVVideoOverlay&, uint64_t event) override;
    void overlayDidEndUserEvent(GVVideoOverlay&, uint64_t event) override;
    void overlayTappedPictureInPictureButton(GVVideoOverlay&) override;

    // pf::GestureRecognizerDelegate: a tap that lands on one of the overlays' controls is that control's, and
    // leaves the overlays as they are.
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer&) override;

    // An armed timer is not restarted.
    void _startIdleTimer(double seconds);
    void _cancelIdleTimer();
    bool isIdleTimerArmed() const { return static_cast<bool>(m_videoOverlayViewIdleTimer); }
    // Interactions on the transport overlay that have begun and neither ended nor been cancelled, over all codes.
    uint64_t openUserEvents() const { return m_openUserEvents; }
    void _toggleOverlayVisibile();
    void _enablePIP(const pf::ObjectRef& recognizer);

    const std::shared_ptr<GVAVPlayer>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<GVAVPlayer> player) { m_player = std::move(player); }
    const std::shared_ptr<GVPlayerItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<GVPlayerItem> item) { m_item = std::move(item); }
    std::shared_ptr<GVVideoViewControllerDelegate> videoViewControllerDelegate() const
    {
        return m_videoViewControllerDelegate.lock();
    }
    void setVideoViewControllerDelegate(const std::shared_ptr<GVVideoViewControllerDelegate>& delegate)
    {
        m_videoViewControllerDelegate = delegate;
    }

    pf::String className() const override { return "GVVideoViewController"; }

private:
    void startPictureInPicture();
    void endUserEvent();

    std::shared_ptr<GVVideoPlaybackInlineView> m_videoInlineView;
    std::shared_ptr<GVVideoPlaybackOverlayView> m_videoOverlayView;
    std::shared_ptr<pf::dispatch::TimerSource> m_videoOverlayViewIdleTimer;
    std::shared_ptr<pf::TapGestureRecognizer> m_tap;
    std::shared_ptr<pf::TapGestureRecognizer> m_pictureInPictureTap;
    bool m_canShowControlsOverlay { false };
    bool m_controlsOverlayVisible { false };
    bool m_canShowInlineOverlay { false };
    bool m_inlineOverlayVisible { false };
    uint64_t m_openUserEvents { 0 };
    std::shared_ptr<GVAVPlayer> m_player;
    std::shared_ptr<GVPlayerItem> m_item;
    std::weak_ptr<GVVideoViewControllerDelegate> m_videoViewControllerDelegate;
};
