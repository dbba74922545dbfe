/*
 * Shows a player's picture inside the app or on an external screen, and puts a panel with text in
 * its place while it plays elsewhere. The layer view wraps a player layer; the video view holds it
 * but adds it to the tree once the layer reports that it is ready. The two flags and the route
 * name decide whether the panel exists and what it says, and the layout pass then places panel and
 * picture. The external view instead hosts a bare player layer and has to size it by hand. The
 * view tree is changed on the main thread.
 */
#include "framework/AV/Engine/GVAVVideoViews.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

// The localised format with its one %@ filled in.
pf::String playingOn(const pf::String& where)
{
    std::string format = localized("The video is playing on \"%@\".").utf8();
    // Only the first placeholder is replaced, and a translation without one is returned unchanged.
    // With "TV" the English text reads: The video is playing on "TV".
    std::string::size_type at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, where.utf8());
    return pf::String::fromUTF8Lossy(format);
}

} // namespace

std::shared_ptr<GVAVPlayerLayerView> GVAVPlayerLayerView::playerLayerViewWithPlayer(
    std::shared_ptr<pf::MediaPlayer> player)
{
    auto view = std::make_shared<GVAVPlayerLayerView>();
    view->setPlayer(std::move(player));
    return view;
}

std::shared_ptr<pf::PlayerLayer> GVAVPlayerLayerView::videoLayer()
{
    // The cast is unchecked and relies on this view's backing layer being a player layer.
    return std::static_pointer_cast<pf::PlayerLayer>(layerPointer());
}

GVAVVideoView::~GVAVVideoView()
{
    // The layer can outlive this view, since others may share the layer view, so the observer is
    // taken off here.
    if (m_videoLayerView && m_readyObservation)
        m_videoLayerView->videoLayer()->removeReadyObserver(m_readyObservation);
}

void GVAVVideoView::setWavryActive(bool active)
{
    if (active == m_wavryActive)
        return;
    m_wavryActive = active;
    updateWavryNoContentView();
}

void GVAVVideoView::setWavryRouteName(const pf::String& name)
{
    m_wavryRouteName = name;
    updateWavryNoContentView();
}

std::shared_ptr<pf::PlayerLayer> GVAVVideoView::videoLayer() const
{
    return m_videoLayerView ? m_videoLayerView->videoLayer() : nullptr;
}

// Selects the compact panel: on phones at any width, elsewhere below 768. A view 700 wide on a
// tablet is therefore small, one 768 wide is not.
bool GVAVVideoView::smallWavryBackground()
{
    return isPhone() || frame().size.width < 768;
}

// Swaps the layer view and moves the readiness observer to the new layer. The new view is not
// added to the tree here; readyForDisplayChanged() does that, so no empty layer covers the view
// before a frame exists.
void GVAVVideoView::setVideoLayerView(const std::shared_ptr<GVAVPlayerLayerView>& layerView)
{
    if (layerView == m_videoLayerView)
        return;
    if (m_videoLayerView) {
        m_videoLayerView->removeFromSuperview();
        // The token belongs to the old layer, so it is removed before m_videoLayerView is
        // overwritten.
        m_videoLayerView->videoLayer()->removeReadyObserver(m_readyObservation);
        m_readyObservation = nullptr;
    }
    m_videoLayerView = layerView;
    if (!layerView)
        return;
    // The layer may report from the player's queue; the view tree and the delegate are touched on the main thread.
    std::weak_ptr<GVAVVideoView> weak = std::static_pointer_cast<GVAVVideoView>(shared_from_this());
    // The reported values are ignored, because the layer may have changed again by the time the
    // main thread runs; readyForDisplayChanged() asks it directly. The weak pointer lets the view
    // go away in between.
    m_readyObservation = layerView->videoLayer()->addReadyObserver([weak](bool, bool) {
        GVAVPlayer::mainThread([weak] {
            if (auto view = weak.lock())
                view->readyForDisplayChanged();
        });
    });
}

void GVAVVideoView::readyForDisplayChanged()
{
    if (m_videoLayerView) {
        auto layer = m_videoLayerView->videoLayer();
        // The superlayer test keeps a layer that is already in this view from being added again at
        // a later report.
        if (layer->isReadyForDisplay() && layer->superlayer().get() != &this->layer()) {
            addSubview(m_videoLayerView);
            setNeedsLayout();
        }
    }
    if (auto delegate = this->delegate())
        delegate->videoViewReadyForDisplay(*this);
}

void GVAVVideoView::willMoveToWindow(const std::shared_ptr<pf::Window>& window)
{
    // A null window means the view is leaving its window; the delegate hears only of arrivals.
    if (!window)
        return;
    if (auto delegate = this->delegate())
        delegate->videoViewWillMoveToWindow(*this, window);
}

// Brings the panel in line with the flags: removed when both are off, refreshed when it exists,
// built otherwise. Repeated calls are fine.
void GVAVVideoView::updateWavryNoContentView()
{
    if (!m_wavryActive && !m_externalDisplay) {
        for (pf::View* part :
            { static_cast<pf::View*>(m_wavryTVImage.get()), static_cast<pf::View*>(m_wavryLabel.get()),
                static_cast<pf::View*>(m_wavryRouteLabel.get()), m_wavryBackground.get() }) {
            if (part)
                part->removeFromSuperview();
        }
        m_wavryTVImage = nullptr;
        m_wavryLabel = nullptr;
        m_wavryRouteLabel = nullptr;
        m_wavryBackground = nullptr;
        return;
    }
    if (m_wavryBackground) {
        // A shown panel follows the flags and the route name, so it never names the wrong destination.
        updateWavryTexts();
        addSubview(m_wavryBackground);
        return;
    }
    // This pointer also marks the panel as present. The image and both labels are created along
    // with it and cleared with it, so layout() and updateWavryTexts() use them without testing
    // each one.
    m_wavryBackground = pf::View::create();
    if (auto pattern = pf::Image::named("StockImageNoContentDarkGradientBackgroundColor.jpg"))
        m_wavryBackground->setBackgroundColor(pf::Color::pattern(pattern->bitmap(), pattern->scale()));

    m_wavryTVImage = std::make_shared<pf::ImageView>(
        m_customWavryTVImage ? m_customWavryTVImage : pf::Image::named("NoContentVideosOverlay"));
    // Starts empty; layout() computes the real frame from the view's size.
    m_wavryTVImage->setFrame(pf::Rect());
    m_wavryTVImage->setContentMode(pf::ViewContentMode::ScaleAspectFit);
    m_wavryBackground->addSubview(m_wavryTVImage);

    m_wavryLabel = pf::Label::create();
    m_wavryLabel->setTextAlignment(pf::Label::Alignment::Center);
    m_wavryLabel->setNumberOfLines(0);
    m_wavryLabel->setContentMode(pf::ViewContentMode::Center);
    m_wavryLabel->setTextColor(pf::Color::white().withAlpha(0.25));
    m_wavryBackground->addSubview(m_wavryLabel);

    m_wavryRouteLabel = pf::Label::create();
    m_wavryRouteLabel->setTextAlignment(pf::Label::Alignment::Center);
    m_wavryRouteLabel->setNumberOfLines(0);
    m_wavryRouteLabel->setContentMode(pf::ViewContentMode::Center);
    m_wavryRouteLabel->setTextColor(pf::Color::white().withAlpha(0.45));
    m_wavryBackground->addSubview(m_wavryRouteLabel);

    updateWavryTexts();
    addSubview(m_wavryBackground);
    setNeedsLayout();
}

// Needs the labels to exist, so it is called only while the panel does. If both flags are set, the
// wavry texts win; an empty route name leaves the second line blank.
void GVAVVideoView::updateWavryTexts()
{
    if (m_wavryActive) {
        m_wavryLabel->setText(localized("Wavry"));
        m_wavryRouteLabel->setText(m_wavryRouteName.isEmpty() ? pf::String("") : playingOn(m_wavryRouteName));
    } else {
        m_wavryLabel->setText(localized("TV Connected"));
        m_wavryRouteLabel->setText(playingOn(localized("TV")));
    }
    setNeedsLayout();
}

void GVAVVideoView::layoutSubviews()
{
    layout(isPortrait());
}

void GVAVVideoView::layout(bool portrait)
{
    if (m_wavryBackground) {
        m_wavryBackground->setFrame(bounds());
        double width = m_wavryBackground->frame().size.width;
        double height = m_wavryBackground->frame().size.height;
        bool small = smallWavryBackground();
        // Fonts are set first, because the label heights below are measured from them.
        m_wavryLabel->setFont(pf::Font::systemFont(small ? 17 : 24));
        m_wavryRouteLabel->setFont(pf::Font::systemFont(small ? 12 : 17));
        // The factor sets how far down the image is centred; only a small view in landscape uses
        // 0.5.
        double factor = portrait ? 0.8 : (small ? 0.5 : 0.8);
        double imageHeight = m_wavryTVImage->image() ? m_wavryTVImage->image()->size().height : 0;
        if (small)
            imageHeight /= 2;
        // Centres the image within the scaled part of the height below a 44-point strip. In a
        // small landscape view 320 high, the centre is 0.5 * 276 * 0.5 + 44 = 113; an image 100
        // high is halved to 50 and starts at 88.
        m_wavryTVImage->setFrame(
            pf::Rect(0, factor * (height - 44) * 0.5 + 44 - imageHeight * 0.5, width, imageHeight));
        double gap = small ? 0 : 15;
        m_wavryLabel->setFrame(
            pf::Rect(0, gap + m_wavryTVImage->frame().maxY(), width, m_wavryLabel->font().lineHeight()));
        double routeHeight
            = pf::TextDrawing::boundingRect(m_wavryRouteLabel->text(), m_wavryRouteLabel->font(), width).size.height;
        // A long route name may wrap over several lines, but its label never gets taller than the
        // view.
        routeHeight = std::min(routeHeight, bounds().size.height);
        m_wavryRouteLabel->setFrame(pf::Rect(0, gap + m_wavryLabel->frame().maxY(), width, routeHeight));
    }
    if (m_videoLayerView)
        m_videoLayerView->setFrame(bounds());
}

GVAVExternalVideoView::GVAVExternalVideoView(const pf::Rect& frame)
    : pf::View(frame)
{
}

GVAVExternalVideoView::~GVAVExternalVideoView()
{
    if (m_videoLayer)
        m_videoLayer->removeFromSuperlayer();
}

// Replaces the hosted layer, detaching the old one first. Null just detaches it.
void GVAVExternalVideoView::setVideoLayer(const std::shared_ptr<pf::PlayerLayer>& videoLayer)
{
    if (videoLayer == m_videoLayer)
        return;
    if (m_videoLayer)
        m_videoLayer->removeFromSuperlayer();
    m_videoLayer = videoLayer;
    if (videoLayer) {
        layer().addSublayer(videoLayer);
        // The new layer has no frame yet; the layout pass requested here gives it one.
        setNeedsLayout();
    }
}

void GVAVExternalVideoView::layoutSubviews()
{
    if (!m_videoLayer)
        return;
    // The video layer is a free-standing layer in a window's tree, so a change outside any animation gets an
    // implicit action. Its first framing must not grow it into place; later ones follow the ambient animation.
    bool first = m_videoLayer->bounds().isEmpty();
    if (first) {
        pf::Transaction::begin();
        pf::Transaction::setDisableActions(true);
    }
    m_videoLayer->setFrame(bounds());
    // Tests the value saved earlier, as the bounds are no longer empty after setFrame() and the
    // transaction opened above would stay open.
    if (first)
        pf::Transaction::commit();
}
