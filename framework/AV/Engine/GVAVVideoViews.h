/*
 * Puts a platform player layer on screen in three settings: as the backing layer of a view, inside
 * the video view that may show a panel in its place, and bare in an external window. Media goes
 * through the layer: the player is set on it, and the layer view's accessors just forward to it.
 * The video view owns its layer view and panel parts but refers weakly to its delegate and engine,
 * so whoever sets those must keep them alive and readers must expect null.
 */
#pragma once

#include "platform/av/PlayerLayer.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>

// Forward declarations are enough, since this header uses both types just through references and
// smart pointers, and they spare includers the engine's header.
class GVAVPlayer;
class GVAVVideoView;

// Both callbacks are pure virtual, so an implementer must supply each; the view comes along as an
// argument, which lets one delegate serve several views.
class GVAVVideoViewDelegate {
public:
    virtual ~GVAVVideoViewDelegate() = default;
    // Only for moves into a window.
    virtual void videoViewWillMoveToWindow(GVAVVideoView&, const std::shared_ptr<pf::Window>&) = 0;
    virtual void videoViewReadyForDisplay(GVAVVideoView&) = 0;
};

// A view whose backing layer is the platform player layer; one per platform player.
class GVAVPlayerLayerView : public pf::View {
public:
    static std::shared_ptr<GVAVPlayerLayerView> playerLayerViewWithPlayer(std::shared_ptr<pf::MediaPlayer>);
    GVAVPlayerLayerView() = default;

    std::shared_ptr<pf::PlayerLayer> videoLayer();
    // The player is kept in the layer and in no field here, so both accessors depend on
    // videoLayer() returning non-null.
    std::shared_ptr<pf::MediaPlayer> player() { return videoLayer()->player(); }
    void setPlayer(std::shared_ptr<pf::MediaPlayer> player) { videoLayer()->setPlayer(std::move(player)); }
    pf::String className() const override { return "GVAVPlayerLayerView"; }

protected:
    // videoLayer() promises a pf::PlayerLayer, so an override that made another kind of layer
    // would break player() and setPlayer().
    std::shared_ptr<pf::Layer> makeLayer() const override { return pf::PlayerLayer::create(); }
};

// The one video surface the engine hands out. It hosts the engine's layer view while the picture plays here, and
// while it plays on a Wavry receiver or an external screen it shows a panel saying where.
class GVAVVideoView : public pf::View {
public:
    GVAVVideoView() = default;
    ~GVAVVideoView() override;

    // Locks the weak pointer on each call: null when no delegate was set or it has been destroyed.
    std::shared_ptr<GVAVVideoViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVAVVideoViewDelegate>& delegate) { m_delegate = delegate; }
    bool wavryActive() const { return m_wavryActive; }
    void setWavryActive(bool);
    bool externalDisplay() const { return m_externalDisplay; }
    // Stores the flag and does nothing else, so this call by itself starts no panel update or
    // layout.
    void setExternalDisplay(bool externalDisplay) { m_externalDisplay = externalDisplay; }
    const pf::String& wavryRouteName() const { return m_wavryRouteName; }
    void setWavryRouteName(const pf::String&);
    const std::shared_ptr<pf::Image>& customWavryTVImage() const { return m_customWavryTVImage; }
    void setCustomWavryTVImage(std::shared_ptr<pf::Image> image) { m_customWavryTVImage = std::move(image); }
    std::shared_ptr<GVAVPlayer> player() const { return m_player.lock(); }
    void setPlayer(const std::shared_ptr<GVAVPlayer>& player) { m_player = player; }

    const std::shared_ptr<GVAVPlayerLayerView>& videoLayerView() const { return m_videoLayerView; }
    void setVideoLayerView(const std::shared_ptr<GVAVPlayerLayerView>&);
    std::shared_ptr<pf::PlayerLayer> videoLayer() const;
    bool smallWavryBackground();

    void updateWavryNoContentView();
    void layoutSubviews() override;
    void layout(bool portrait);
    void willMoveToWindow(const std::shared_ptr<pf::Window>&) override;

    // The panel's parts while it is shown; null otherwise.
    const std::shared_ptr<pf::View>& wavryBackground() const { return m_wavryBackground; }
    const std::shared_ptr<pf::ImageView>& wavryTVImage() const { return m_wavryTVImage; }
    const std::shared_ptr<pf::Label>& wavryLabel() const { return m_wavryLabel; }
    const std::shared_ptr<pf::Label>& wavryRouteLabel() const { return m_wavryRouteLabel; }

    pf::String className() const override { return "GVAVVideoView"; }

private:
    void readyForDisplayChanged();
    void updateWavryTexts();

    std::shared_ptr<pf::View> m_wavryBackground;
    std::shared_ptr<pf::ImageView> m_wavryTVImage;
    std::shared_ptr<pf::Label> m_wavryLabel;
    std::shared_ptr<pf::Label> m_wavryRouteLabel;
    pf::String m_wavryRouteName;
    // The two flags are independent and start false, so a new view counts as playing here until
    // told otherwise.
    bool m_wavryActive { false };
    bool m_externalDisplay { false };
    std::weak_ptr<GVAVVideoViewDelegate> m_delegate;
    std::shared_ptr<GVAVPlayerLayerView> m_videoLayerView;
    pf::PlayerLayer::ObserverToken m_readyObservation;
    // Weak, because an engine that holds this view would otherwise form an ownership cycle with it
    // and neither would be freed.
    std::weak_ptr<GVAVPlayer> m_player;
    std::shared_ptr<pf::Image> m_customWavryTVImage;
};

// Hosts a bare player layer in the window the engine opens on an external screen.
class GVAVExternalVideoView : public pf::View {
public:
    // Explicit, so a pf::Rect is not turned into a view by implicit conversion.
    explicit GVAVExternalVideoView(const pf::Rect& frame = {});
    ~GVAVExternalVideoView() override;

    const std::shared_ptr<pf::PlayerLayer>& videoLayer() const { return m_videoLayer; }
    void setVideoLayer(const std::shared_ptr<pf::PlayerLayer>&);
    void layoutSubviews() override;
    pf::String className() const override { return "GVAVExternalVideoView"; }

private:
    // Shared ownership: the layer lives at least as long as this view refers to it, whatever other
    // holders do.
    std::shared_ptr<pf::PlayerLayer> m_videoLayer;
};
