#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationPopoverViewController.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoteLinesView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

#include <memory>

// The note editor: an annotation's note on a card of note paper in the annotation's theme colours (a rounded
// gradient card with two outline strokes, an arrow at the text, ruled lines that scroll with the text under fading
// edges). It shows above or below the text, moves up out of the keyboard's way and back, and when editing ends tells
// its delegate the text, changed or not. Notes are limited to 100000 UTF-16 units; a longer edit is refused.
//
// The text view, the background, arrow and two gradient image views are outlets, built with the view by its nib
// (by default the nib "KRNoteEditorController", which registerClass provides: a 320 x 240 card with the arrow
// under its bottom middle) or by an override of loadView. The controller makes the ruled lines itself. Main thread
// only.
class KRNoteEditorController : public KRAnnotationPopoverViewController,
                               public pf::TextViewDelegate,
                               public pf::ScrollViewDelegate {
public:
    static constexpr const char* className_ = "KRNoteEditorController";
    static constexpr int64_t maximumNoteLength = 100000;
    static void registerClass();

    explicit KRNoteEditorController(const pf::String& nibName = className_);
    ~KRNoteEditorController() override;
    static std::shared_ptr<KRNoteEditorController> create(const pf::String& nibName = className_);

    const std::shared_ptr<pf::TextView>& textView() const { return m_textView; }
    void setTextView(std::shared_ptr<pf::TextView> view) { m_textView = std::move(view); }
    const std::shared_ptr<pf::ImageView>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<pf::ImageView> view) { m_backgroundView = std::move(view); }
    const std::shared_ptr<pf::ImageView>& arrowView() const { return m_arrowView; }
    void setArrowView(std::shared_ptr<pf::ImageView> view) { m_arrowView = std::move(view); }
    const std::shared_ptr<pf::ImageView>& topGradientView() const { return m_topGradientView; }
    void setTopGradientView(std::shared_ptr<pf::ImageView> view) { m_topGradientView = std::move(view); }
    const std::shared_ptr<pf::ImageView>& bottomGradientView() const { return m_bottomGradientView; }
    void setBottomGradientView(std::shared_ptr<pf::ImageView> view) { m_bottomGradientView = std::move(view); }
    const std::shared_ptr<KRNoteLinesView>& noteLinesView() const { return m_noteLinesView; }
    bool editsOnLaunch() const { return m_editsOnLaunch; }
    void setEditsOnLaunch(bool edits) { m_editsOnLaunch = edits; }
    // The frame when the editor finished showing, before any move out of the keyboard's way.
    const pf::Rect& desiredViewRect() const { return m_desiredViewRect; }

    // Above and below.
    bool canPresentInPosition(int32_t position) const override { return position == 0 || position == 1; }

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool respondsToSelector(const pf::String&) const override;
    void textViewDidEndEditing(pf::TextView&) override;
    bool textViewShouldChangeTextInRange(pf::TextView&, pf::Range, const pf::String& replacement) override;
    void textViewDidChange(pf::TextView&) override;
    void scrollViewDidScroll(pf::ScrollView&) override;

    // Where the ruled lines stand for the text's scroll offset: one line height (29) and 2 points below the top,
    // at least as tall as the view.
    pf::Rect p_currentLinesLayerFrame();
    void p_adjustNoteLinesPosition();
    void p_keyboardWillChangeFrame(const pf::Notification&);

    // The card, the arrow and the two fading edges, each the size of its image view. The annotation is not read.
    std::shared_ptr<pf::Image> p_backgroundImageForAnnotation(
        const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme&);
    std::shared_ptr<pf::Image> p_arrowImageForAnnotation(
        const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme&);
    std::shared_ptr<pf::Image> p_topGradientImageForAnnotation(
        const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme&);
    std::shared_ptr<pf::Image> p_bottomGradientImageForAnnotation(
        const std::shared_ptr<KRAnnotationProtocol>&, const KRAnnotationTheme&);

    pf::String className() const override { return className_; }

protected:
    void builtInViewDidLoad() override;
    void builtInReleaseOutlets() override;
    void builtInPresentFromRect(const pf::Rect&, const std::shared_ptr<pf::View>&) override;
    void builtInDidShow() override;
    void builtInWillHide() override;

private:
    std::shared_ptr<KRNoteEditorController> editorSelf()
    {
        return std::static_pointer_cast<KRNoteEditorController>(shared_from_this());
    }
    void stopObservingNotifications();
    // A plain layer that shows the image as a mask over the background view's bounds, moved up by `lift`.
    std::shared_ptr<pf::Layer> maskLayer(const std::shared_ptr<pf::Image>&, double lift);

    std::shared_ptr<pf::TextView> m_textView;
    std::shared_ptr<pf::ImageView> m_backgroundView;
    std::shared_ptr<pf::ImageView> m_arrowView;
    std::shared_ptr<pf::ImageView> m_topGradientView;
    std::shared_ptr<pf::ImageView> m_bottomGradientView;
    std::shared_ptr<KRNoteLinesView> m_noteLinesView;
    bool m_editsOnLaunch { false };
    pf::Rect m_desiredViewRect;
};
