/*
 * Shows an annotation's note on a ruled card with an arrow and lets the user edit it. The nib
 * builder supplies the views, viewDidLoad sets them up, and each presentation draws their images
 * from the theme, places the ruled lines and plays a scale animation. While the editor is shown,
 * keyboard notifications shift its whole view; hiding drops them first and then ends editing. When
 * editing ends, the text goes to the delegate together with the annotation. Scrolling and changes
 * of text height move the ruled lines to match the text.
 */
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"

#include "framework/Utilities/GVPlatform.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/text/Locale.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using Editor = KRNoteEditorController;

// Used both as the spacing of the ruled lines and as part of their starting offset in
// p_currentLinesLayerFrame, so a change moves both.
constexpr double noteLineHeight = 29;
constexpr double cardCornerRadius = 9;

// Takes the image before ending the context, because the current image goes with it. Call it only
// after a begin that succeeded.
std::shared_ptr<pf::Image> endImage()
{
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// An image of the size holding a vertical gradient between the two colours, top to bottom.
std::shared_ptr<pf::Image> verticalGradientImage(pf::Size size, const pf::Color& top, const pf::Color& bottom)
{
    if (!pf::ImageContext::begin(size, false, 0))
        return nullptr;
    pf::ImageContext::current()->drawLinearGradient(pf::Gradient({ top, bottom }), { 0, 0 }, { 0, size.height }, 0);
    return endImage();
}

// The mask of the ruled lines is a layer of its own, whose transform would otherwise animate and
// trail behind the lines it has to stay in step with.
void runWithoutImplicitAnimations(const std::function<void()>& changes)
{
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    changes();
    pf::Transaction::commit();
}

// The card fills the view but for the arrow's 14 points under its bottom middle; the text sits inside the card's
// outline, with the fading edges over its top and bottom.
std::shared_ptr<pf::View> buildDefaultNib(pf::ViewController& owner)
{
    // A controller of another type has no outlets to connect here and gets the bare root view.
    auto* editor = dynamic_cast<Editor*>(&owner);
    auto root = pf::View::create(pf::Rect(0, 0, 320, 240));
    root->setBackgroundColor(pf::Color::clear());
    root->setOpaque(false);
    if (!editor)
        return root;
    // The card is 240 - 14 = 226 points high. The arrow starts at 225, one point higher, so that
    // it covers the card's bottom outline where the two meet.
    auto background = std::make_shared<pf::ImageView>(pf::Rect(0, 0, 320, 226));
    auto text = pf::TextView::create(pf::Rect(12, 8, 296, 210));
    text->setBackgroundColor(pf::Color::clear());
    text->setOpaque(false);
    text->setFont(pf::Font::systemFont(17));
    auto top = std::make_shared<pf::ImageView>(pf::Rect(8, 2, 304, 12));
    auto bottom = std::make_shared<pf::ImageView>(pf::Rect(8, 212, 304, 12));
    auto arrow = std::make_shared<pf::ImageView>(pf::Rect(150, 225, 20, 14));
    // The order of adding is the order of drawing: the card at the back, the text on it, then the
    // gradients that fade the text, and the arrow in front.
    for (const std::shared_ptr<pf::View>& part :
        std::initializer_list<std::shared_ptr<pf::View>> { background, text, top, bottom, arrow })
        root->addSubview(part);
    editor->setBackgroundView(background);
    editor->setTextView(text);
    editor->setTopGradientView(top);
    editor->setBottomGradientView(bottom);
    editor->setArrowView(arrow);
    return root;
}

} // namespace

void KRNoteEditorController::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The base class goes into the registry before this class names it as its parent.
        KRAnnotationPopoverViewController::registerClass();
        pf::ClassRegistry::shared().registerClass<Editor>(
            className_, KRAnnotationPopoverViewController::className_, [](pf::ClassBuilder<Editor>& builder) {
                auto flag
                    = [](const pf::Arguments& arguments) { return !arguments.empty() && arguments[0].boolValue(); };
                // Qualified calls: each entry is this class's own body (see the base class's registration).
                builder
                    .method("textView",
                        "@@:", [](Editor& editor, const pf::Arguments&) { return pf::Value(editor.textView()); })
                    .method("viewDidLoad", "v@:",
                        [](Editor& editor, const pf::Arguments&) {
                            editor.Editor::builtInViewDidLoad();
                            return pf::Value();
                        })
                    .method("releaseOutlets", "v@:",
                        [](Editor& editor, const pf::Arguments&) {
                            editor.Editor::builtInReleaseOutlets();
                            return pf::Value();
                        })
                    .method("didShow", "v@:",
                        [](Editor& editor, const pf::Arguments&) {
                            editor.Editor::builtInDidShow();
                            return pf::Value();
                        })
                    .method("willHide", "v@:",
                        [](Editor& editor, const pf::Arguments&) {
                            editor.Editor::builtInWillHide();
                            return pf::Value();
                        })
                    .method("presentFromRect:view:", "v@:{CGRect}@",
                        [](Editor& editor, const pf::Arguments& arguments) {
                            editor.Editor::builtInPresentFromRect(presentedRect(arguments), presentedView(arguments));
                            return pf::Value();
                        })
                    .method("viewDidAppear:", "v@:B",
                        [flag](Editor& editor, const pf::Arguments& arguments) {
                            // Names the platform's method directly. Calling the editor's own
                            // viewDidAppear here would dispatch the same selector again and lead
                            // back to this entry.
                            editor.pf::ViewController::viewDidAppear(flag(arguments));
                            return pf::Value();
                        })
                    .method("viewWillDisappear:", "v@:B",
                        [flag](Editor& editor, const pf::Arguments& arguments) {
                            editor.pf::ViewController::viewWillDisappear(flag(arguments));
                            return pf::Value();
                        })
                    .method("dealloc", "v@:", [](Editor&, const pf::Arguments&) { return pf::Value(); });
            });
        pf::NibRegistry::registerNib(className_, &buildDefaultNib);
    });
}

KRNoteEditorController::KRNoteEditorController(const pf::String& nibName)
    : KRAnnotationPopoverViewController(nibName)
{
    registerClass();
}

KRNoteEditorController::~KRNoteEditorController()
{
    // Runs while the views are still held. This class's own entry for it does nothing; letting go
    // of the views is left to releaseOutlets.
    pf::dispatchMethod(*this, "dealloc", {}, [] { return pf::Value(); });
    releaseOutlets();
}

std::shared_ptr<KRNoteEditorController> KRNoteEditorController::create(const pf::String& nibName)
{
    return std::make_shared<KRNoteEditorController>(nibName);
}

void KRNoteEditorController::viewDidAppear(bool animated)
{
    dispatchStep("viewDidAppear:", { pf::Value(animated) }, [&] { pf::ViewController::viewDidAppear(animated); });
}

void KRNoteEditorController::viewWillDisappear(bool animated)
{
    dispatchStep(
        "viewWillDisappear:", { pf::Value(animated) }, [&] { pf::ViewController::viewWillDisappear(animated); });
}

void KRNoteEditorController::builtInViewDidLoad()
{
    callBase("viewDidLoad", {}, [this] { KRAnnotationPopoverViewController::builtInViewDidLoad(); });
    m_noteLinesView = KRNoteLinesView::create();
    m_noteLinesView->setLineHeight(noteLineHeight);
    // Without a theme the lines view keeps the colour it was created with.
    if (theme())
        m_noteLinesView->setLineColor(theme()->noteLinesColor());
    if (m_textView) {
        m_textView->setAlwaysBounceVertical(true);
        if (theme())
            m_textView->setTextColor(theme()->noteEditorTextColor());
        m_textView->setContentInset({ 3, 0, 0, 0 });
        m_textView->setScrollIndicatorInsets({ 3, 0, 0, 0 });
        m_textView->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(editorSelf()));
        m_textView->setScrollDelegate(std::static_pointer_cast<pf::ScrollViewDelegate>(editorSelf()));
        // Natural alignment leaves the choice of side to the text system. Otherwise the first
        // preferred language decides: Arabic gives right, English gives left, and an empty
        // language list leaves the alignment as it was.
        if (isRel0600OrLater()) {
            m_textView->setTextAlignment(pf::TextAttributes::Alignment::Natural);
        } else {
            auto languages = pf::Locale::preferredLanguages();
            if (!languages.empty()) {
                bool rightToLeft = pf::Locale::characterDirectionForLanguage(languages.front())
                    == pf::LanguageDirection::RightToLeft;
                m_textView->setTextAlignment(
                    rightToLeft ? pf::TextAttributes::Alignment::Right : pf::TextAttributes::Alignment::Left);
            }
        }
    }
    // As a child of the card, the lines lie over its image and, with the default nib, under the
    // text, which is a later sibling. Their frame is therefore in the card's coordinates.
    if (m_backgroundView)
        m_backgroundView->addSubview(m_noteLinesView);
    // These shadow values hold until a presentation with a theme replaces them.
    auto& layer = view()->layer();
    layer.setShadowRadius(kKRAnnotationPopoverShadowRadius);
    layer.setShadowOffset({ 0, 2 });
    layer.setShadowOpacity(0.45);
}

void KRNoteEditorController::builtInReleaseOutlets()
{
    callBase("releaseOutlets", {}, [this] { KRAnnotationPopoverViewController::builtInReleaseOutlets(); });
    // Kept in a local so that the text view outlives the resets. Resigning comes last and can end
    // editing, which calls textViewDidEndEditing; that method reads the text from its argument, so
    // it works although m_textView is already empty.
    auto text = std::move(m_textView);
    m_backgroundView.reset();
    m_arrowView.reset();
    m_topGradientView.reset();
    m_bottomGradientView.reset();
    m_noteLinesView.reset();
    stopObservingNotifications();
    if (text && text->isFirstResponder())
        text->resignFirstResponder();
}

void KRNoteEditorController::stopObservingNotifications()
{
    // Both keyboard registrations use this object as their observer, so one call drops the two of
    // them. Hiding and releasing the outlets both come here, in either order.
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Makes a mask in the card's shape for a view that starts lift points down the card. A mask is
// placed in the coordinates of the view it masks, so it moves up by that amount: for the bottom
// gradient at 212, row 212 of the card falls on row 0 of the view.
std::shared_ptr<pf::Layer> KRNoteEditorController::maskLayer(const std::shared_ptr<pf::Image>& image, double lift)
{
    auto layer = pf::Layer::create();
    layer->setFrame(m_backgroundView ? m_backgroundView->bounds() : pf::Rect());
    if (image) {
        layer->setContents(image->bitmap());
        layer->setContentsScale(image->scale());
    }
    layer->setTransform(pf::Transform3D::makeTranslation(0, -lift, 0));
    return layer;
}

void KRNoteEditorController::builtInPresentFromRect(const pf::Rect& rect, const std::shared_ptr<pf::View>& presentation)
{
    // The base class presents first; the line frame, the card's gradient and the arrow's shift
    // below are worked out from the view's frame as it stands afterwards.
    callBase("presentFromRect:view:", presentArguments(rect, presentation),
        [&] { KRAnnotationPopoverViewController::builtInPresentFromRect(rect, presentation); });
    auto shownTheme = theme();
    // With no theme or with an outlet unset, only the base class's presentation takes place.
    if (!shownTheme || !m_backgroundView || !m_arrowView || !m_textView || !m_topGradientView || !m_bottomGradientView)
        return;
    const auto& shown = annotation();
    m_backgroundView->setImage(p_backgroundImageForAnnotation(shown, *shownTheme));
    m_arrowView->setImage(p_arrowImageForAnnotation(shown, *shownTheme));
    m_textView->setText(shown ? shown->annotationNote() : pf::String());
    m_noteLinesView->setFrame(p_currentLinesLayerFrame());

    // The card's image is clear outside its rounded corners, so as a mask it cuts the lines and
    // the gradients off at the same outline.
    auto card = p_backgroundImageForAnnotation(shown, *shownTheme);
    m_noteLinesView->layer().setMask(maskLayer(card, 0));
    m_topGradientView->layer().setMask(maskLayer(card, m_topGradientView->frame().minY()));
    m_bottomGradientView->layer().setMask(maskLayer(card, m_bottomGradientView->frame().minY()));
    m_topGradientView->setImage(p_topGradientImageForAnnotation(shown, *shownTheme));
    m_bottomGradientView->setImage(p_bottomGradientImageForAnnotation(shown, *shownTheme));
    // Comes after the masks are set because it also shifts the mask of the lines, which was made
    // with a lift of 0.
    p_adjustNoteLinesPosition();

    auto& layer = view()->layer();
    layer.setShadowRadius(shownTheme->noteShadowRadius());
    layer.setShadowColor(shownTheme->noteShadowColor());
    layer.setShadowOpacity(shownTheme->noteShadowOpacity());
    layer.setShadowOffset(shownTheme->noteShadowOffset());

    // The arrow points at the rectangle's centre even where the card was held clear of an edge.
    m_arrowView->setTransform(pf::AffineTransform::makeTranslation(rect.midX() - view()->frame().midX(), 0));
    m_arrowView->setHidden(position() == 1);

    // The animation plays over the layer without changing its own transform, so the card is at its
    // normal size once it ends.
    auto pop = pf::KeyframeAnimation::create("transform.scale");
    pop->setValues({ 0.2, 1.0 });
    pop->setKeyTimes({ 0, 1 });
    pop->setDuration(kKRAnnotationPopoverFadeAnimationDuration);
    pop->setTimingFunction(pf::TimingFunction::named(pf::TimingFunction::Name::EaseInEaseOut));
    layer.addAnimation(pop, pf::String());
}

void KRNoteEditorController::builtInDidShow()
{
    callBase("didShow", {}, [this] { KRAnnotationPopoverViewController::builtInDidShow(); });
    // The frame at the time of showing is the base for measuring keyboard overlap. The current
    // frame would not do, since it includes the shift of an earlier notification.
    m_desiredViewRect = view()->frame();
    // The notification center keeps the callbacks, and a strong reference in them would keep the
    // editor alive for as long as it is registered.
    std::weak_ptr<Editor> weak = editorSelf();
    auto keyboardMoves = [weak](const pf::Notification& notification) {
        if (auto editor = weak.lock())
            editor->p_keyboardWillChangeFrame(notification);
    };
    auto center = pf::NotificationCenter::defaultCenter();
    center->addObserver(this, keyboardMoves, pf::keyboardWillShowNotification(), nullptr);
    center->addObserver(this, keyboardMoves, pf::keyboardWillHideNotification(), nullptr);
    // Taking focus brings up the keyboard, so the observers above have to be in place first to
    // catch its notification.
    if (m_editsOnLaunch && m_textView)
        m_textView->becomeFirstResponder();
}

void KRNoteEditorController::builtInWillHide()
{
    // Observers go first, so the keyboard leaving does not move the card while it hides. Resigning
    // then ends editing, which hands the text to the delegate before the base class's step runs.
    stopObservingNotifications();
    if (m_textView && m_textView->isFirstResponder())
        m_textView->resignFirstResponder();
    callBase("willHide", {}, [this] { KRAnnotationPopoverViewController::builtInWillHide(); });
}

void KRNoteEditorController::p_keyboardWillChangeFrame(const pf::Notification& notification)
{
    const auto& info = notification.userInfo();
    auto endInWindow = pf::keyboardFrameFrom(info[pf::keyboardFrameEndUserInfoKey()]);
    auto editorView = view();
    auto superview = editorView->superview();
    if (!endInWindow || !superview)
        return;
    float duration = static_cast<float>(info[pf::keyboardAnimationDurationUserInfoKey()].doubleValue());
    auto curve = static_cast<pf::ViewAnimationCurve>(info[pf::keyboardAnimationCurveUserInfoKey()].int64Value());
    // A null source view stands for window coordinates. The result is in the superview's space,
    // the same as m_desiredViewRect, so the two can be compared.
    pf::Rect end = superview->convertRectFromView(*endInWindow, nullptr);
    // Just enough to clear the keyboard, and nothing once it does not meet the editor (as when it leaves).
    float overlap = 0;
    // Measured from the keyboard's top to the editor's bottom. An editor from 200 to 440 with the
    // keyboard's top at 400 gives 40. One from 450 to 690 gives 290, where the height of the
    // intersection would give just 240 and leave it partly covered.
    if (m_desiredViewRect.intersects(end))
        overlap = std::max(static_cast<float>(m_desiredViewRect.intersection(end).maxY() - end.minY()), 0.0f);
    // Duration and curve come from the notification, so the editor moves in step with the
    // keyboard. The transform is replaced, not added to: a second notification does not pile up,
    // and an overlap of 0 puts the editor back.
    pf::View::beginAnimations("KRNoteEditorKeyboard");
    pf::View::setAnimationDuration(duration);
    pf::View::setAnimationCurve(curve);
    editorView->setTransform(pf::AffineTransform::makeTranslation(0, -overlap));
    pf::View::commitAnimations();
}

// Names the text view callbacks implemented below. One added later has to be listed here as well
// to be reported as present.
bool KRNoteEditorController::respondsToSelector(const pf::String& selector) const
{
    return selector == pf::TextViewDelegate::didEndEditingSelector
        || selector == pf::TextViewDelegate::shouldChangeTextSelector
        || selector == pf::TextViewDelegate::didChangeSelector;
}

void KRNoteEditorController::textViewDidEndEditing(pf::TextView& text)
{
    // The annotation itself is not changed here; storing the text is up to the delegate.
    if (auto listener = delegate())
        listener->editorControllerEditedAnnotationToText(*this, annotation(), text.text());
}

bool KRNoteEditorController::textViewShouldChangeTextInRange(
    pf::TextView& text, pf::Range range, const pf::String& replacement)
{
    // Works out the length after the edit: 100 characters with 10 replaced by 5 give 95. The range
    // is cut to the text's length, so a range of 50 in a text of 20 counts as 20 and cannot make
    // the result too small. A result equal to the maximum is accepted.
    int64_t length = static_cast<int64_t>(text.text().length());
    int64_t replaced = static_cast<int64_t>(std::min<uint64_t>(range.length, text.text().length()));
    return length - replaced + static_cast<int64_t>(replacement.length()) <= maximumNoteLength;
}

void KRNoteEditorController::textViewDidChange(pf::TextView&)
{
    if (!m_noteLinesView)
        return;
    // Typing within a line leaves the content height alone and needs no work. The tolerance keeps
    // rounding in the float values from counting as a change.
    float wanted = static_cast<float>(p_currentLinesLayerFrame().height());
    float current = static_cast<float>(m_noteLinesView->frame().height());
    if (std::fabs(wanted - current) >= 0.01f)
        runWithoutImplicitAnimations([this] { p_adjustNoteLinesPosition(); });
}

void KRNoteEditorController::scrollViewDidScroll(pf::ScrollView&)
{
    runWithoutImplicitAnimations([this] { p_adjustNoteLinesPosition(); });
}

pf::Rect KRNoteEditorController::p_currentLinesLayerFrame()
{
    auto editorView = view();
    double offsetY = m_textView ? m_textView->contentOffset().y : 0;
    double contentHeight = m_textView ? m_textView->contentSize().height : 0;
    // The lines move against the scroll offset: at offset 0 the frame starts at 29 + 2 = 31, at
    // offset 50 it starts at -19. The height is at least the view's, so a short note is still
    // ruled to the bottom; content of 100 in a view of 240 gives 240.
    return { 0, noteLineHeight - offsetY + 2, editorView->bounds().width(),
        std::max(contentHeight, editorView->frame().height()) };
}

void KRNoteEditorController::p_adjustNoteLinesPosition()
{
    if (!m_noteLinesView)
        return;
    // With the frame at -19 the mask moves down by 19 and so stays on the card's row 0.
    pf::Rect frame = p_currentLinesLayerFrame();
    m_noteLinesView->setFrame(frame);
    // The mask is the card's shape: it stays put while the lines scroll under it.
    if (auto mask = m_noteLinesView->layer().mask())
        mask->setTransform(pf::Transform3D::makeTranslation(0, -frame.minY(), 0));
}

std::shared_ptr<pf::Image> KRNoteEditorController::p_backgroundImageForAnnotation(
    const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme& shownTheme)
{
    pf::Rect bounds = m_backgroundView ? m_backgroundView->bounds() : pf::Rect();
    if (!pf::ImageContext::begin(bounds.size, false, 0))
        return nullptr;
    auto* context = pf::ImageContext::current();
    context->saveGState();
    context->addPath(pf::Path::roundedRect(bounds.insetBy(1, 1), cardCornerRadius));
    context->clip();
    // Runs over the height of the whole view, not just the card. With a view of 240 and a card of
    // 226, the card's bottom edge is about 94 percent of the way down, and the arrow carries on
    // from there.
    context->drawLinearGradient(
        pf::Gradient({ shownTheme.noteBackgroundTopColor(), shownTheme.noteBackgroundBottomColor() }), { 0, 0 },
        { 0, view()->frame().height() }, 0);
    // Ends the clip, which starts one point in and would cut away the outer line.
    context->restoreGState();
    // A line one point wide, centred on a half point, fills whole points: the inner line covers 1
    // to 2 from the edge and the outer one 0 to 1, so they lie side by side.
    context->setLineWidth(1);
    context->setStrokeColor(shownTheme.noteInnerStrokeColor());
    context->addPath(pf::Path::roundedRect(bounds.insetBy(1.5, 1.5), cardCornerRadius));
    context->strokePath();
    context->setStrokeColor(shownTheme.noteOuterStrokeColor());
    context->addPath(pf::Path::roundedRect(bounds.insetBy(0.5, 0.5), cardCornerRadius));
    context->strokePath();
    return endImage();
}

std::shared_ptr<pf::Image> KRNoteEditorController::p_arrowImageForAnnotation(
    const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme& shownTheme)
{
    // The frame can include the sideways shift of an earlier presentation. Only its size and its
    // top are used, and that shift changes neither.
    pf::Rect frame = m_arrowView ? m_arrowView->frame() : pf::Rect();
    double w = frame.width();
    double h = frame.height();
    if (!pf::ImageContext::begin(frame.size, false, 0))
        return nullptr;
    auto* context = pf::ImageContext::current();
    context->saveGState();
    // For a 20 x 14 view the corners are (0, 0), (0, 2), (10, 15), (20, 2) and (20, 0). The
    // upright first two points join the card at full width, and the tip lies a point below the
    // image, which cuts it off.
    context->moveTo(0, 0);
    context->addLineTo(0, 2);
    context->addLineTo(w / 2, h + 1);
    context->addLineTo(w, 2);
    context->addLineTo(w, 0);
    context->closePath();
    context->clip();
    // Continues the card's gradient through the arrow.
    context->drawLinearGradient(
        pf::Gradient({ shownTheme.noteBackgroundTopColor(), shownTheme.noteBackgroundBottomColor() }),
        { 0, -frame.minY() }, { 0, h }, 0);
    context->setLineWidth(1.5);
    context->setStrokeColor(shownTheme.noteInnerStrokeColor());
    // The points are taken in pairs, so the tip is given twice to make two separate lines. No line
    // runs along the top, which leaves the arrow open towards the card. The clip still holds here
    // and keeps these lines inside the arrow.
    context->strokeLineSegments({ { 0.5, -0.5 }, { w / 2, h - 0.5 }, { w / 2, h - 0.5 }, { w - 0.5, -0.5 } });
    context->restoreGState();
    context->setLineWidth(1);
    context->setStrokeColor(shownTheme.noteOuterStrokeColor());
    // Drawn after the clip is lifted, as these lines run along its edge. At 20 x 14 they end at
    // (11, 15) and start at (9, 15), so they cross at x = 10 and leave no gap at the tip.
    context->strokeLineSegments({ { 0, 1 }, { w / 2 + 1, h + 1 }, { w / 2 - 1, h + 1 }, { w, 1 } });
    return endImage();
}

std::shared_ptr<pf::Image> KRNoteEditorController::p_topGradientImageForAnnotation(
    const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme& shownTheme)
{
    // Fades to the same colour at zero alpha, so only the opacity changes on the way down and no
    // other tint shows over the text.
    pf::Color top = shownTheme.noteBackgroundTopColor();
    return verticalGradientImage(
        m_topGradientView ? m_topGradientView->bounds().size : pf::Size(), top, top.withAlpha(0));
}

std::shared_ptr<pf::Image> KRNoteEditorController::p_bottomGradientImageForAnnotation(
    const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme& shownTheme)
{
    // The reverse of the top edge: clear above and solid at the bottom, in the card's lower
    // colour.
    pf::Color bottom = shownTheme.noteBackgroundBottomColor();
    return verticalGradientImage(
        m_bottomGradientView ? m_bottomGradientView->bounds().size : pf::Size(), bottom.withAlpha(0), bottom);
}
