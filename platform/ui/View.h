#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/runtime/KeyValueCoding.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class GestureRecognizer;
class Window;
class Event;
class ClassRegistry;

enum ViewAutoresizing : uint32_t {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1,
    ViewAutoresizingFlexibleWidth = 2,
    ViewAutoresizingFlexibleRightMargin = 4,
    ViewAutoresizingFlexibleTopMargin = 8,
    ViewAutoresizingFlexibleHeight = 16,
    ViewAutoresizingFlexibleBottomMargin = 32,
};

// Size classes: 0 unspecified, 1 compact, 2 regular.
enum class UserInterfaceSizeClass : int64_t { Unspecified = 0, Compact = 1, Regular = 2 };

// The traits a view lays out for.
struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass { UserInterfaceSizeClass::Unspecified };
    UserInterfaceSizeClass verticalSizeClass { UserInterfaceSizeClass::Unspecified };
    friend bool operator==(const TraitCollection&, const TraitCollection&) = default;
};

// Options of the block form of view animations.
enum ViewAnimationOptions : uint64_t {
    ViewAnimationOptionAllowUserInteraction = 1 << 1,
    ViewAnimationOptionBeginFromCurrentState = 1 << 2,
    ViewAnimationOptionRepeat = 1 << 3,
    ViewAnimationOptionAutoreverse = 1 << 4,
    ViewAnimationOptionCurveEaseInOut = 0 << 16,
    ViewAnimationOptionCurveEaseIn = 1 << 16,
    ViewAnimationOptionCurveEaseOut = 2 << 16,
    ViewAnimationOptionCurveLinear = 3 << 16,
};

// The curves of the named form: 0 ease in and out, 1 ease in, 2 ease out, 3 linear.
enum class ViewAnimationCurve : int64_t { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class LayoutConstraintAxis : int64_t { Horizontal = 0, Vertical = 1 };

class LayoutEngine;

enum class ViewContentMode : int64_t {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
};

// A rectangle of the screen backed by a layer. Geometry lives in the layer (frame, bounds whose origin is the
// scroll offset, centre, transform); the view adds the subview tree, autoresizing, and the layout and display
// cycles: setNeedsLayout() marks a view for layoutSubviews() at the next layoutIfNeeded() over its tree, and
// setNeedsDisplay() marks it for drawRect() into a backing store at the next displayIfNeeded(). A view that does not
// override drawRect() keeps no backing store (overrides must not call the base drawRect()). Main thread only.
class View : public Responder, public LayerDelegate, public KeyValueCoding {
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    explicit View(const Rect& frame = {});
    ~View() override;

    // Made on first access through makeLayer(), the layer class of the view.
    Layer& layer();
    const std::shared_ptr<Layer>& layerPointer();

    Rect frame() { return layer().frame(); }
    virtual void setFrame(const Rect&);
    Rect bounds() { return layer().bounds(); }
    virtual void setBounds(const Rect&);
    Point center() { return layer().position(); }
    void setCenter(Point center) { layer().setPosition(center); }
    AffineTransform transform() { return layer().transform().affine(); }
    void setTransform(const AffineTransform& transform) { layer().setTransform(Transform3D::makeAffine(transform)); }

    bool isHidden() { return layer().isHidden(); }
    virtual void setHidden(bool hidden) { layer().setHidden(hidden); }
    double alpha() { return layer().opacity(); }
    void setAlpha(double alpha) { layer().setOpacity(alpha); }
    std::optional<Color> backgroundColor() { return layer().backgroundColor(); }
    virtual void setBackgroundColor(std::optional<Color> color) { layer().setBackgroundColor(std::move(color)); }
    bool clipsToBounds() { return layer().masksToBounds(); }
    void setClipsToBounds(bool clips) { layer().setMasksToBounds(clips); }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // While a view with exclusive touch keeps a touch, no other touch begins in its window; nor does one begin on
    // it while other touches are down there.
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    ViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ViewContentMode mode) { m_contentMode = mode; }
    // The view's own tint, else the nearest ancestor's; none at the top.
    std::optional<Color> tintColor() const;
    // A change of the tint that shows here sends tintColorDidChange to this view and to every descendant that
    // has no tint of its own, top down.
    void setTintColor(std::optional<Color>);
    virtual void tintColorDidChange() { }

    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // The window at the top of the tree, or null.
    std::shared_ptr<Window> window() const;
    // Each of these first takes the view out of its old superview; the layers follow the same order. A view that
    // leaves its superview takes with it the constraints installed above it that name it or a view inside it.
    void addSubview(const std::shared_ptr<View>&);
    void insertSubviewAt(const std::shared_ptr<View>&, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>&, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>&, const View* sibling);
    void bringSubviewToFront(const View*);
    void sendSubviewToBack(const View*);
    virtual void removeFromSuperview();
    // Depth first, this view included.
    std::shared_ptr<View> viewWithTag(int64_t tag);
    bool isDescendantOfView(const View*) const;

    // Tree hooks, called around every move.
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void didAddSubview(View*) { }
    virtual void willRemoveSubview(View*) { }
    // Sent to the moving view and then to each of its descendants, depth first, whenever the window at the top of
    // their tree changes (null: the tree leaves every window): before the move and after it.
    virtual void willMoveToWindow(const std::shared_ptr<Window>&) { }
    virtual void didMoveToWindow() { }

    virtual void layoutSubviews() { }
    void setNeedsLayout()
    {
        m_needsLayout = true;
        markSubtreeNeedsLayout();
    }
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and then its subviews, each where marked.
    void layoutIfNeeded();

    virtual void drawRect(const Rect&);
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    // Displays every marked view of the tree.
    void displayIfNeeded();

    virtual Size sizeThatFits(Size) { return bounds().size; }
    void sizeToFit();

    // Between this view's bounds space and `other`'s (null: the window, or the screen without one).
    Point convertPointToView(Point, View* other);
    Point convertPointFromView(Point, View* other);
    Rect convertRectToView(const Rect&, View* other);
    Rect convertRectFromView(const Rect&, View* other);
    virtual bool pointInside(Point point) { return bounds().contains(point); }
    // The deepest visible, interactive view under the point (in this view's bounds space), front first.
    virtual std::shared_ptr<View> hitTest(Point);

    // The view holds its recognisers, in the order they were added; they see the touches on it and on its
    // descendants before the views do. Adding one that belongs to another view moves it here. Removing one that has
    // begun cancels it first; either way it follows no touch afterwards and is possible again.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>&);
    void removeGestureRecognizer(const GestureRecognizer*);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    bool drawLayer(Layer&, GraphicsContext&) override;
    String className() const override { return "View"; }

    // View-animation contexts. Every animatable layer change made inside one, on views' layers and free-standing
    // layers alike, becomes an animation with the context's duration, delay, curve and begin-from-current flag;
    // the completion (or the did-stop handler) runs once, when the last of them ends, with finished = the AND of
    // theirs, and on the next main-queue turn with true when nothing changed. A duration of 0 changes at once.
    static void animate(double duration, double delay, uint64_t options, const std::function<void()>& animations,
        std::function<void(bool finished)> completion = {});
    static void animate(
        double duration, const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
    // The named form: settings apply to the changes made after them, up to commitAnimations(). The names are
    // logged (pf::testing::animationContextLog).
    static void beginAnimations(const String& animationID, void* context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double);
    static void setAnimationDelay(double);
    static void setAnimationCurve(ViewAnimationCurve);
    static void setAnimationBeginsFromCurrentState(bool);
    static void setAnimationRepeatCount(double);
    static void setAnimationRepeatAutoreverses(bool);
    // The delegate is kept until the context reports; the handlers stand for its will-start and did-stop selectors.
    static void setAnimationDelegate(ObjectRef);
    static void setAnimationWillStartHandler(std::function<void(const String& animationID, void* context)>);
    static void setAnimationDidStopHandler(
        std::function<void(const String& animationID, bool finished, void* context)>);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool);
    static void performWithoutAnimation(const std::function<void()>&);

    // The view controller whose view this is, when it is one's: the next responder ahead of the superview. Held
    // weakly; the controller owns the view.
    // The view's own traits when set (on a window, by a controller or by tests), else its superview's; unspecified
    // at the top.
    TraitCollection traitCollection() const;
    // Every view of the subtree whose traits change by this (those with traits of their own keep theirs) hears
    // traitCollectionDidChange, top down, and so does the controller whose view it is, after its view. Moving a view
    // to a superview with other traits tells its subtree the same way.
    void setTraitCollection(std::optional<TraitCollection>);
    // The traits seen before the change.
    virtual void traitCollectionDidChange(const std::optional<TraitCollection>& previous) { }

    std::shared_ptr<Responder> viewController() const { return m_viewController.lock(); }
    void setViewController(const std::shared_ptr<Responder>& controller) { m_viewController = controller; }
    // The view controller, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;

    // Accessibility: whether the view is an element the screen reader visits, its label, the container that
    // reports it (held weakly; none by default), and the elements it reports in place of its subviews (a count of
    // NotFound, the default, means none: the subviews are visited instead). The operations below are dynamic: each
    // runs what the receiver's class table holds (see registerViewClasses), so that a decoration installed at run
    // time changes them for every view; the builtIn... hooks are the class's own answers, which subclasses override.
    bool isAccessibilityElement() const;
    void setIsAccessibilityElement(bool is) { m_isAccessibilityElement = is; }
    String accessibilityLabel() const;
    void setAccessibilityLabel(const String& label) { m_accessibilityLabel = label; }
    ObjectRef accessibilityContainer() const { return m_accessibilityContainer.lock(); }
    void setAccessibilityContainer(const ObjectRef& container) { m_accessibilityContainer = container; }
    // Traits (AccessibilityTrait bits, 0 by default), hint and value (null by default) as set.
    uint64_t accessibilityTraits() const;
    void setAccessibilityTraits(uint64_t traits) { m_accessibilityTraits = traits; }
    String accessibilityHint() const;
    void setAccessibilityHint(const String& hint) { m_accessibilityHint = hint; }
    // A name for tests and automation to find the element by; never spoken.
    const String& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(const String& identifier) { m_accessibilityIdentifier = identifier; }
    String accessibilityValue() const;
    void setAccessibilityValue(const String& value) { m_accessibilityValue = value; }
    // In screen coordinates: the frame as set, else the bounds converted to the screen.
    Rect accessibilityFrame();
    void setAccessibilityFrame(std::optional<Rect> frame) { m_accessibilityFrame = frame; }
    int64_t accessibilityElementCount() const;
    ObjectRef accessibilityElementAtIndex(int64_t) const;
    // NotFound when the element is not one of those reported.
    int64_t indexOfAccessibilityElement(const ObjectRef&) const;
    // The element under the point (in this view's bounds space): the last reported element whose frame holds it,
    // else the front-most subview's answer, else this view when it is an element and the point is inside.
    ObjectRef _accessibilityHitTest(Point, const Event*);
    // Whether the screen reader keeps to this view's elements while it is shown (NO unless set).
    bool accessibilityViewIsModal() const;
    void setAccessibilityViewIsModal(bool modal) { m_accessibilityViewIsModal = modal; }
    // The escape gesture (and its older entry), activation and scrolling into view: NO, nothing handled, unless
    // a subclass or a decoration handles them.
    bool accessibilityPerformEscape();
    bool _accessibilityEscape();
    bool accessibilityActivate();
    bool accessibilityScrollToVisible();

    virtual bool builtInIsAccessibilityElement() const { return m_isAccessibilityElement; }
    virtual String builtInAccessibilityLabel() const { return m_accessibilityLabel; }
    virtual uint64_t builtInAccessibilityTraits() const { return m_accessibilityTraits; }
    virtual String builtInAccessibilityHint() const { return m_accessibilityHint; }
    virtual String builtInAccessibilityValue() const { return m_accessibilityValue; }
    virtual Rect builtInAccessibilityFrame();
    virtual int64_t builtInAccessibilityElementCount() const { return static_cast<int64_t>(NotFound); }
    virtual ObjectRef builtInAccessibilityElementAtIndex(int64_t) const { return nullptr; }
    virtual int64_t builtInIndexOfAccessibilityElement(const ObjectRef&) const;
    virtual ObjectRef builtInAccessibilityHitTest(Point, const Event*);
    virtual bool builtInAccessibilityViewIsModal() const { return m_accessibilityViewIsModal; }
    virtual bool builtInAccessibilityPerformEscape() { return false; }
    virtual bool builtInAccessibilityEscape() { return false; }
    virtual bool builtInAccessibilityActivate() { return false; }
    virtual bool builtInAccessibilityScrollToVisible() { return false; }

    // Constraint-based layout. Constraints are installed on a view (usually the nearest common ancestor of their
    // items) and solved together with those of every other view of the tree at the start of each layout pass:
    // updateConstraints() runs first for every view marked for it (subviews before their superview), then the
    // frames the constraints give are written, and layoutSubviews() follows as before (a layoutSubviews() that
    // changes constraints has them solved again before the pass goes on). A view that translates its autoresizing
    // mask (the default) keeps the frame it is given, and constraints that name it see that frame.
    const LayoutConstraints& constraints() const;
    void addConstraint(const std::shared_ptr<LayoutConstraint>&);
    void addConstraints(const LayoutConstraints&);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>&);
    void removeConstraints(const LayoutConstraints&);
    bool translatesAutoresizingMaskIntoConstraints() const;
    void setTranslatesAutoresizingMaskIntoConstraints(bool);
    // Overrides set up or adjust their constraints, then call the base.
    virtual void updateConstraints() { }
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return m_needsUpdateConstraints; }
    // The update pass over this view's subtree.
    void updateConstraintsIfNeeded();
    // The size the content wants, NoIntrinsicMetric along an axis where it has none. Held by an upper bound at the
    // hugging priority and a lower bound at the compression-resistance priority.
    static constexpr double NoIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() { return { NoIntrinsicMetric, NoIntrinsicMetric }; }
    void invalidateIntrinsicContentSize();
    double contentHuggingPriority(LayoutConstraintAxis) const;
    void setContentHuggingPriority(double, LayoutConstraintAxis);
    double contentCompressionResistancePriority(LayoutConstraintAxis) const;
    void setContentCompressionResistancePriority(double, LayoutConstraintAxis);
    // Where the first and the last baselines lie; a view without text has none, and its bottom stands in.
    virtual std::optional<double> firstBaselineOffsetFromTop() { return std::nullopt; }
    virtual std::optional<double> lastBaselineOffsetFromBottom() { return std::nullopt; }
    // The insets that keep content clear of the screen's edges and bars: none unless set (tests set them).
    EdgeInsets safeAreaInsets() const;
    void setSafeAreaInsets(const EdgeInsets&);
    virtual void safeAreaInsetsDidChange() { }
    LayoutAnchor leftAnchor() { return anchor(LayoutAttribute::Left); }
    LayoutAnchor rightAnchor() { return anchor(LayoutAttribute::Right); }
    LayoutAnchor topAnchor() { return anchor(LayoutAttribute::Top); }
    LayoutAnchor bottomAnchor() { return anchor(LayoutAttribute::Bottom); }
    LayoutAnchor leadingAnchor() { return anchor(LayoutAttribute::Leading); }
    LayoutAnchor trailingAnchor() { return anchor(LayoutAttribute::Trailing); }
    LayoutAnchor widthAnchor() { return anchor(LayoutAttribute::Width); }
    LayoutAnchor heightAnchor() { return anchor(LayoutAttribute::Height); }
    LayoutAnchor centerXAnchor() { return anchor(LayoutAttribute::CenterX); }
    LayoutAnchor centerYAnchor() { return anchor(LayoutAttribute::CenterY); }
    LayoutAnchor firstBaselineAnchor() { return anchor(LayoutAttribute::FirstBaseline); }
    LayoutAnchor lastBaselineAnchor() { return anchor(LayoutAttribute::LastBaseline); }
    // Called by an installed constraint whose constant or priority changed.
    void constraintsDidChange();
    // The solver of the tree this view is the top of, or null.
    LayoutEngine* layoutEngine() const;

    // By name: the accessibility properties above (frame excepted), "tag" and "superview". Other keys raise
    // UndefinedKeyException.
    Value valueForKey(const String& key) const override;

protected:
    // The layer class: a subclass answers its own layer type.
    virtual std::shared_ptr<Layer> makeLayer() const { return Layer::create(); }
    std::shared_ptr<Window> firstResponderWindow() const override { return window(); }

private:
    friend class LayoutEngine;
    void autoresizeSubviews(Size oldSize);
    void detachSubview(const View*);
    void sendWillMoveToWindow(const std::shared_ptr<Window>&);
    void sendDidMoveToWindow();
    LayoutAnchor anchor(LayoutAttribute attribute)
    {
        return LayoutAnchor(std::static_pointer_cast<View>(shared_from_this()), attribute);
    }
    void layOutSubtree();
    // Marks this view and its ancestors as holding a view that waits for layout, so a pass skips the subtrees
    // where nothing does.
    void markSubtreeNeedsLayout();
    struct ConstraintState;
    ConstraintState& constraintState();
    void sendTintColorDidChange();
    void sendTraitCollectionDidChange(const TraitCollection& previous);
    // On this view and its ancestors.
    void removeConstraintsNamingSubtree(const View& leaving);

    std::shared_ptr<Layer> m_layer;
    Rect m_initialFrame;
    std::weak_ptr<View> m_superview;
    std::weak_ptr<Responder> m_viewController;
    std::optional<TraitCollection> m_traitCollection;
    bool m_isAccessibilityElement { false };
    String m_accessibilityLabel;
    std::weak_ptr<Object> m_accessibilityContainer;
    uint64_t m_accessibilityTraits { 0 };
    String m_accessibilityHint;
    String m_accessibilityIdentifier;
    String m_accessibilityValue;
    std::optional<Rect> m_accessibilityFrame;
    bool m_accessibilityViewIsModal { false };
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    bool m_opaque { true };
    int64_t m_tag { 0 };
    bool m_userInteractionEnabled { true };
    bool m_exclusiveTouch { false };
    uint32_t m_autoresizingMask { ViewAutoresizingNone };
    bool m_autoresizesSubviews { true };
    ViewContentMode m_contentMode { ViewContentMode::ScaleToFill };
    std::optional<Color> m_tintColor;
    bool m_needsLayout { true };
    // Some view in this subtree, this one included, may wait for layout. Set on every ancestor of such a view.
    bool m_subtreeNeedsLayout { true };
    bool m_needsDisplay { true };
    bool m_drawsNothing { false };
    bool m_baseDrawRectRan { false };
    bool m_needsUpdateConstraints { true };
    // Made on first use of constraints, so views laid out by hand pay one pointer.
    std::unique_ptr<ConstraintState> m_constraintState;
    bool m_layerAdopted { false };
};

// Registers "View" and "Label" with their accessibility operations as built-in entries (once per registry), so
// that decorations can be installed on them. Other view classes register under their exact types below these.
void registerViewClasses(ClassRegistry&);

} // namespace pf
