/*
 * Builds a view tree over a parallel tree of layers: frames and bounds are set on the layer, while
 * the view keeps its subviews and a weak link to its superview. Tree changes go through
 * insertSubviewAt and removeFromSuperview, which call hooks around the change and keep
 * constraints, touches, traits and layout marks in step. Traits and tint are looked up along the
 * superview chain, so a change is sent down to the views that inherit it. Methods that call
 * shared_from_this need a view already owned by a shared_ptr.
 */
#include "platform/ui/View.h"

#include "platform/foundation/Exception.h"
#include "platform/ui/GestureEnvironment.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewConstraintState.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace pf {

std::shared_ptr<View> View::create(const Rect& frame)
{
    return std::make_shared<View>(frame);
}

View::View(const Rect& frame)
    : m_initialFrame(frame)
{
}

View::~View() = default;

Layer& View::layer()
{
    return *layerPointer();
}

// The layer is made on first use, so the constructor's frame waits in m_initialFrame until then.
// When makeLayer gives null, a plain layer takes its place.
const std::shared_ptr<Layer>& View::layerPointer()
{
    if (!m_layer) {
        m_layer = makeLayer();
        if (!m_layer)
            m_layer = Layer::create();
        m_layer->setViewLayer(true);
        m_layer->setContentsScale(Screen::mainScreen()->scale());
        m_layer->setFrame(m_initialFrame);
    }
    // The view is the layer's delegate from the first moment it is owned (a layer made inside a constructor waits),
    // so that rendering a layer that never displayed can lay out and display its view first.
    if (!m_layerAdopted) {
        // Inside a constructor no shared_ptr owns the view yet and the lock gives null;
        // m_layerAdopted then stays false and the next call tries again.
        if (auto self = weak_from_this().lock()) {
            m_layer->setDelegate(std::static_pointer_cast<View>(self));
            m_layerAdopted = true;
        }
    }
    return m_layer;
}

// The nearest view with its own traits wins, starting with this one; with none on the chain the
// result is a default collection.
TraitCollection View::traitCollection() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view->m_traitCollection)
            return *view->m_traitCollection;
    }
    return {};
}

void View::setTraitCollection(std::optional<TraitCollection> traits)
{
    // This is the effective value, inherited or own, so an override equal to what was inherited
    // already sends no notice.
    TraitCollection previous = traitCollection();
    m_traitCollection = traits;
    if (traitCollection() != previous)
        sendTraitCollectionDidChange(previous);
}

void View::sendTraitCollectionDidChange(const TraitCollection& previous)
{
    // Holds the view for the whole walk, since a hook may drop the last other reference to it.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    traitCollectionDidChange(previous);
    if (auto controller = std::dynamic_pointer_cast<ViewController>(m_viewController.lock()))
        controller->traitCollectionDidChange(previous);
    // Walks a copy because the hooks may change the subviews. A subview with its own traits is
    // passed over together with everything below it, as its effective traits did not change.
    for (auto subview : std::vector<std::shared_ptr<View>>(m_subviews)) {
        if (!subview->m_traitCollection)
            subview->sendTraitCollectionDidChange(previous);
    }
}

void View::setFrame(const Rect& frame)
{
    // The old size must be read before the layer changes, since autoresizing works from the
    // difference. A pure move leaves the size equal and resizes no subviews.
    Size old = bounds().size;
    layer().setFrame(frame);
    if (old != frame.size)
        autoresizeSubviews(old);
}

void View::setBounds(const Rect& bounds)
{
    Size old = this->bounds().size;
    layer().setBounds(bounds);
    if (old != bounds.size)
        autoresizeSubviews(old);
}

// Layout is requested even when autoresizing is off, so layoutSubviews still gets to react to the
// new size.
void View::autoresizeSubviews(Size oldSize)
{
    setNeedsLayout();
    if (m_contentMode == ViewContentMode::Redraw)
        setNeedsDisplay();
    if (!m_autoresizesSubviews)
        return;
    Size newSize = bounds().size;
    // The change along an axis is shared among that axis's flexible parts in proportion to their sizes.
    auto distribute = [](double delta, double lead, double size, double trail, bool flexLead, bool flexSize,
                          bool flexTrail, double& origin, double& length) {
        // Say the parent grows from 100 to 120 and a subview has 10 before it, 60 of width and 30
        // after it. With both margins flexible the total is 40, so the origin moves by 20 * 10 /
        // 40 = 5 and the other 15 fall to the trailing margin.
        double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
        int count = int(flexLead) + int(flexSize) + int(flexTrail);
        if (count == 0)
            return;
        auto share = [&](bool flexible, double part) {
            if (!flexible)
                return 0.0;
            // When the flexible parts add up to nothing, or to less as with a subview reaching
            // past its parent, proportions make no sense and the change is split equally. A
            // zero-width subview with only its width flexible takes the whole change.
            return total > 0 ? delta * part / total : delta / count;
        };
        // The trailing share is not stored anywhere: it is what remains after the origin and
        // length have changed.
        origin += share(flexLead, lead);
        length += share(flexSize, size);
    };
    for (const auto& subview : m_subviews) {
        uint32_t mask = subview->autoresizingMask();
        if (mask == ViewAutoresizingNone)
            continue;
        Rect frame = subview->frame();
        double x = frame.origin.x, w = frame.size.width, y = frame.origin.y, h = frame.size.height;
        // The trailing margin is measured against the old size, because the subview's frame still
        // belongs to that size.
        distribute(newSize.width - oldSize.width, frame.minX(), frame.width(), oldSize.width - frame.maxX(),
            mask & ViewAutoresizingFlexibleLeftMargin, mask & ViewAutoresizingFlexibleWidth,
            mask & ViewAutoresizingFlexibleRightMargin, x, w);
        distribute(newSize.height - oldSize.height, frame.minY(), frame.height(), oldSize.height - frame.maxY(),
            mask & ViewAutoresizingFlexibleTopMargin, mask & ViewAutoresizingFlexibleHeight,
            mask & ViewAutoresizingFlexibleBottomMargin, y, h);
        // Goes through setFrame so that a subview whose size changed resizes its own subviews in
        // turn.
        subview->setFrame(Rect(x, y, w, h));
    }
}

std::optional<Color> View::tintColor() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view->m_tintColor)
            return view->m_tintColor;
    }
    return std::nullopt;
}

void View::setTintColor(std::optional<Color> color)
{
    auto before = tintColor();
    m_tintColor = std::move(color);
    // Compares effective colors, so clearing an own color that equals the inherited one stays
    // silent.
    if (tintColor() != before)
        sendTintColorDidChange();
}

void View::sendTintColorDidChange()
{
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    tintColorDidChange();
    for (auto subview : std::vector<std::shared_ptr<View>>(m_subviews)) {
        // A subview with its own tint shields its subtree, since the color found from there is
        // still the same.
        if (!subview->m_tintColor)
            subview->sendTintColorDidChange();
    }
}

Rect View::builtInAccessibilityFrame()
{
    // A frame set explicitly wins over the computed one. Otherwise the bounds are converted to the
    // window's space and moved by the window's origin; a view with no window gets no such shift.
    if (m_accessibilityFrame)
        return *m_accessibilityFrame;
    Rect frame = convertRectToView(bounds(), nullptr);
    if (auto top = window(); top && top.get() != this) {
        Point origin = top->frame().origin;
        frame.origin.x += origin.x;
        frame.origin.y += origin.y;
    }
    return frame;
}

std::shared_ptr<Window> View::window() const
{
    // Raw steps up the chain: every view on it is kept alive by the one above, and this one by the caller.
    const View* top = this;
    while (const View* parent = top->m_superview.lock().get())
        top = parent;
    // The cast gives null when the top of the chain is not a Window, which is how a detached tree
    // reports that it has none.
    return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<Object>(top->shared_from_this()));
}

// Changes only the list; the superview link and the layer are left to the caller. Erasing may
// release the last reference to the subview, so the caller must hold one if it goes on using it.
void View::detachSubview(const View* subview)
{
    auto it = std::find_if(
        m_subviews.begin(), m_subviews.end(), [&](const auto& candidate) { return candidate.get() == subview; });
    if (it != m_subviews.end())
        m_subviews.erase(it);
}

void View::insertSubviewAt(const std::shared_ptr<View>& newSubview, size_t index)
{
    // A copy: the argument may be an element of the list this changes.
    std::shared_ptr<View> view = newSubview;
    // Only a view with subviews can be an ancestor of this one; leaves skip the walk up the tree.
    if (!view || view.get() == this || (!view->m_subviews.empty() && isDescendantOfView(view.get())))
        return;
    // Inserting a view into the parent it already has is a reorder: the move hooks, the constraint
    // removal and the trait notice are skipped.
    bool sameParent = view->superview().get() == this;
    // A view that was the top of a solved tree is part of a larger one now.
    if (!sameParent && view->m_constraintState)
        view->m_constraintState->engine.reset();
    auto oldWindow = sameParent ? nullptr : view->window();
    auto newWindow = sameParent ? nullptr : window();
    // Taken before the move, while the old ancestors still supply the inherited traits.
    TraitCollection previousTraits = view->traitCollection();
    bool windowChanges = oldWindow != newWindow;
    // The hooks announcing the move run while the view is still in its old place, so they can look
    // at the old superview and window.
    if (!sameParent)
        view->willMoveToSuperview(this);
    if (windowChanges)
        view->sendWillMoveToWindow(newWindow);
    // The superview is read again here, because the hooks above may have changed it.
    if (auto old = view->superview()) {
        if (!sameParent) {
            old->willRemoveSubview(view.get());
            old->removeConstraintsNamingSubtree(*view);
        }
        old->detachSubview(view.get());
    }
    // Clamped only after the detach, which may have shortened this very list. Bringing A to the
    // front of A, B, C leaves B, C, and SIZE_MAX becomes 2, the end.
    index = std::min(index, m_subviews.size());
    // The layer goes at the top, or just below the layer of the subview that will follow it, so sublayers that
    // are not views keep their places.
    if (index == m_subviews.size())
        layer().addSublayer(view->layerPointer());
    else
        layer().insertSublayerBelow(view->layerPointer(), m_subviews[index]->layerPointer().get());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = std::static_pointer_cast<View>(shared_from_this());
    // A subtree that waits for layout makes its new ancestors wait too.
    if (view->m_subtreeNeedsLayout) {
        // The mark is cleared first because markSubtreeNeedsLayout stops at a view already marked;
        // left set, it would stop right here and the new ancestors would never hear of it.
        view->m_subtreeNeedsLayout = false;
        view->markSubtreeNeedsLayout();
    }
    if (!sameParent) {
        view->didMoveToSuperview();
        if (windowChanges)
            view->sendDidMoveToWindow();
        didAddSubview(view.get());
        if (view->traitCollection() != previousTraits)
            view->sendTraitCollectionDidChange(previousTraits);
    }
}

// A constraint may be held by any view up the chain, so the walk starts at this view and goes to
// the top. It drops those with either item inside the leaving subtree, the leaving view included.
void View::removeConstraintsNamingSubtree(const View& leaving)
{
    auto names = [&](const std::shared_ptr<View>& item) {
        return item && (item.get() == &leaving || item->isDescendantOfView(&leaving));
    };
    for (View* view = this; view; view = view->m_superview.lock().get()) {
        if (!view->m_constraintState)
            continue;
        // Collected first and removed afterwards, so the constraint list does not change while it
        // is being walked.
        LayoutConstraints doomed;
        for (const auto& constraint : view->m_constraintState->constraints) {
            if (names(constraint->firstItem()) || names(constraint->secondItem()))
                doomed.push_back(constraint);
        }
        view->removeConstraints(doomed);
    }
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    // A recognizer belongs to one view at a time, so the former view gives it up before this one
    // takes it.
    if (auto old = recognizer->view(); old && old != self)
        old->removeGestureRecognizer(recognizer.get());
    // Adding a recognizer twice changes nothing.
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) != m_gestureRecognizers.end())
        return;
    m_gestureRecognizers.push_back(recognizer);
    recognizer->setView(self);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto found = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
        [&](const auto& candidate) { return candidate.get() == recognizer; });
    if (found == m_gestureRecognizers.end())
        return;
    // This reference keeps the recognizer alive for the steps below once the list has let go of
    // it.
    auto removed = *found;
    m_gestureRecognizers.erase(found);
    auto state = removed->state();
    // A gesture under way is cancelled while the recognizer still has its view; one in another
    // state is just reset further down.
    if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed)
        removed->setState(GestureRecognizerState::Cancelled);
    if (auto window = this->window())
        window->gestureEnvironment().forget(*removed);
    removed->setView(nullptr);
    // The touches are copied out so that removing them does not alter the list being passed in.
    TouchSet followed = removed->touches();
    removed->removeTouches(followed);
    removed->resetToPossible();
}

void View::sendWillMoveToWindow(const std::shared_ptr<Window>& newWindow)
{
    // A copy of the list: a hook may change the tree below it.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    // A touch never outlives its view's place in the window: it is cancelled while the view can still hear it.
    if (auto oldWindow = window(); oldWindow && oldWindow != newWindow) {
        // Only touches of this very view are gathered; the recursion below does the same for each
        // subview.
        TouchSet own;
        for (const auto& touch : oldWindow->activeTouches()) {
            if (touch->view().get() == this)
                own.push_back(touch);
        }
        oldWindow->cancelTouches(own);
    }
    // The parent hears before its subviews, whose list is copied after its hook has run.
    willMoveToWindow(newWindow);
    for (auto subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->sendWillMoveToWindow(newWindow);
}

void View::sendDidMoveToWindow()
{
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    didMoveToWindow();
    for (auto subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->sendDidMoveToWindow();
}

// The huge index is cut down to the list's size, which puts the view on top.
void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubviewAt(view, SIZE_MAX);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        m_subviews.begin(), m_subviews.end(), [&](const auto& candidate) { return candidate.get() == sibling; });
    // An unknown sibling puts the view on top.
    size_t index = it == m_subviews.end() ? m_subviews.size() : size_t(it - m_subviews.begin()) + 1;
    // insertSubviewAt takes the view out first, which shifts what follows down by one. Moving A
    // above B in A, B, C gives index 2, lowered to 1; with A out the list is B, C and the result
    // is B, A, C.
    if (view && view->superview().get() == this) {
        auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (own != m_subviews.end() && size_t(own - m_subviews.begin()) < index)
            --index;
    }
    insertSubviewAt(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        m_subviews.begin(), m_subviews.end(), [&](const auto& candidate) { return candidate.get() == sibling; });
    // An unknown sibling puts the view at the back.
    size_t index = it == m_subviews.end() ? 0 : size_t(it - m_subviews.begin());
    // The same correction for a view already in the list: A moved below C in A, B, C goes from
    // index 2 to 1 and ends as B, A, C.
    if (view && view->superview().get() == this) {
        auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (own != m_subviews.end() && size_t(own - m_subviews.begin()) < index)
            --index;
    }
    insertSubviewAt(view, index);
}

// Does nothing for a view that is not a direct subview. For one that is, this is a reorder, so no
// move hooks run.
void View::bringSubviewToFront(const View* subview)
{
    auto it = std::find_if(
        m_subviews.begin(), m_subviews.end(), [&](const auto& candidate) { return candidate.get() == subview; });
    if (it != m_subviews.end())
        insertSubviewAt(*it, SIZE_MAX);
}

void View::sendSubviewToBack(const View* subview)
{
    auto it = std::find_if(
        m_subviews.begin(), m_subviews.end(), [&](const auto& candidate) { return candidate.get() == subview; });
    if (it != m_subviews.end())
        insertSubviewAt(*it, 0);
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // The parent's list may hold the last reference, which detachSubview drops while this method
    // still has work to do.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    // Remembered now, because after the detach the chain no longer leads to the window.
    auto oldWindow = window();
    // A first responder leaving its window stops being one.
    if (oldWindow) {
        auto first = std::dynamic_pointer_cast<View>(oldWindow->firstResponder());
        if (first && (first.get() == this || first->isDescendantOfView(this)))
            oldWindow->setFirstResponder(nullptr);
    }
    // Compared at the end with what the view has on its own, since leaving the tree can take
    // inherited traits away.
    TraitCollection previousTraits = traitCollection();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        sendWillMoveToWindow(nullptr);
    parent->willRemoveSubview(this);
    // Constraints go while the view is still attached; only then are the list entry, the superview
    // link and the layer undone, and the closing hooks see a detached view.
    parent->removeConstraintsNamingSubtree(*this);
    parent->detachSubview(this);
    m_superview.reset();
    layer().removeFromSuperlayer();
    didMoveToSuperview();
    if (oldWindow)
        sendDidMoveToWindow();
    if (traitCollection() != previousTraits)
        sendTraitCollectionDidChange(previousTraits);
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A view that belongs to a controller passes events to it instead of straight to the
    // superview.
    if (auto controller = m_viewController.lock())
        return controller;
    return superview();
}

// Answers a fixed set of keys, turning null strings into an empty Value; an unknown key raises an
// exception instead of returning.
Value View::valueForKey(const String& key) const
{
    if (key == "accessibilityContainer")
        return Value(accessibilityContainer());
    if (key == "isAccessibilityElement")
        return isAccessibilityElement();
    if (key == "accessibilityLabel") {
        String label = accessibilityLabel();
        return label.isNull() ? Value() : Value(label);
    }
    if (key == "accessibilityElementCount")
        return Value(static_cast<long long>(accessibilityElementCount()));
    if (key == "accessibilityTraits")
        return Value(static_cast<unsigned long long>(accessibilityTraits()));
    if (key == "accessibilityHint") {
        String hint = accessibilityHint();
        return hint.isNull() ? Value() : Value(hint);
    }
    if (key == "accessibilityValue") {
        String value = accessibilityValue();
        return value.isNull() ? Value() : Value(value);
    }
    if (key == "accessibilityViewIsModal")
        return accessibilityViewIsModal();
    if (key == "tag")
        return Value(static_cast<long long>(m_tag));
    if (key == "superview")
        return Value(superview());
    Exception::raise(UndefinedKeyException,
        String("[<") + className()
            + " valueForUndefinedKey:]: this class is not key value coding-compliant for the key " + key + ".");
}

// Searches depth first, this view before its subviews, so with duplicate tags the first in that
// order is returned.
std::shared_ptr<View> View::viewWithTag(int64_t tag)
{
    if (m_tag == tag)
        return std::static_pointer_cast<View>(shared_from_this());
    for (const auto& subview : m_subviews) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// A view counts as its own descendant, which lets callers test a whole subtree including its root.
bool View::isDescendantOfView(const View* other) const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view == other)
            return true;
    }
    return false;
}

// The layout engine runs first, so that layoutSubviews starts from frames the constraints have
// already settled.
void View::layoutIfNeeded()
{
    LayoutEngine::layOutTree(*this);
    layOutSubtree();
}

void View::markSubtreeNeedsLayout()
{
    // Up to the first ancestor already marked: above it every view is marked too.
    View* view = this;
    while (view && !view->m_subtreeNeedsLayout) {
        view->m_subtreeNeedsLayout = true;
        view = view->m_superview.lock().get();
    }
}

void View::layOutSubtree()
{
    if (!m_subtreeNeedsLayout)
        return;
    // Both marks are cleared before layoutSubviews runs, so that a request made during the pass is
    // kept and not wiped afterwards.
    m_subtreeNeedsLayout = false;
    if (m_needsLayout) {
        m_needsLayout = false;
        // The controller whose view this is hears of the pass around it.
        auto controller = std::dynamic_pointer_cast<ViewController>(m_viewController.lock());
        if (controller)
            controller->viewWillLayoutSubviews();
        layoutSubviews();
        // layoutSubviews may have changed constraints; they are solved again before the controller
        // hears that layout is done.
        if (LayoutEngine::constraintsChangedSinceLastSolve())
            LayoutEngine::layOutTree(*this);
        if (controller)
            controller->viewDidLayoutSubviews();
    }
    // Leaves early when no subview is marked, which also spares the copy of the list.
    if (std::none_of(
            m_subviews.begin(), m_subviews.end(), [](const auto& subview) { return subview->m_subtreeNeedsLayout; }))
        return;
    // A copy: layout may rearrange the subviews.
    auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->layOutSubtree();
}

void View::drawRect(const Rect&)
{
    // An override that does not call this leaves the flag false, and that is how drawLayer tells
    // custom drawing from none.
    m_baseDrawRectRan = true;
}

bool View::drawLayer(Layer&, GraphicsContext&)
{
    // Reset before each drawing so that the flag speaks for this call alone. Once the base method
    // has run, m_drawsNothing is set and displayIfNeeded passes over this view's layer while it
    // stays so.
    m_baseDrawRectRan = false;
    drawRect(bounds());
    if (m_baseDrawRectRan)
        m_drawsNothing = true;
    return !m_drawsNothing;
}

void View::displayIfNeeded()
{
    if ((m_needsDisplay || layer().needsDisplay()) && !m_drawsNothing) {
        m_needsDisplay = false;
        // The delegate must be in place before display, since the drawing reaches drawRect through
        // the view.
        layer().setDelegate(std::static_pointer_cast<View>(shared_from_this()));
        layer().display();
    }
    // Cleared for a view that draws nothing too, so its request does not linger.
    m_needsDisplay = false;
    for (const auto& subview : m_subviews)
        subview->displayIfNeeded();
}

void View::sizeToFit()
{
    Rect frame = this->frame();
    // The current size is the proposal; the origin stays, and setFrame passes a changed size on to
    // the subviews.
    frame.size = sizeThatFits(frame.size);
    setFrame(frame);
}

namespace {

    // A null view stands for the window; when there is no window either, the layer is null and the
    // layer conversion receives that.
    Layer* targetLayer(View& from, View* other)
    {
        if (other)
            return &other->layer();
        auto window = from.window();
        return window ? &window->layer() : nullptr;
    }

} // namespace

Point View::convertPointToView(Point point, View* other)
{
    return layer().convertPointToLayer(point, targetLayer(*this, other));
}

Point View::convertPointFromView(Point point, View* other)
{
    return layer().convertPointFromLayer(point, targetLayer(*this, other));
}

Rect View::convertRectToView(const Rect& rect, View* other)
{
    Rect r = rect.standardized();
    // Four corners are mapped because a transform may rotate the rectangle; the result is the
    // upright box around them. A 10 by 20 rectangle turned by 90 degrees comes out 20 by 10.
    Point corners[4]
        = { { r.minX(), r.minY() }, { r.maxX(), r.minY() }, { r.minX(), r.maxY() }, { r.maxX(), r.maxY() } };
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (Point corner : corners) {
        Point p = convertPointToView(corner, other);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect View::convertRectFromView(const Rect& rect, View* other)
{
    // A null source is replaced by the window, when there is one, so the usual path below can
    // serve it.
    if (!other)
        other = targetLayer(*this, nullptr) ? window().get() : nullptr;
    if (!other) {
        // From the screen: map the corners back one by one.
        Rect r = rect.standardized();
        Point a = convertPointFromView(r.origin, nullptr);
        Point b = convertPointFromView(Point { r.maxX(), r.maxY() }, nullptr);
        // The mapped corners may come back swapped, so the smaller coordinates form the origin and
        // the distances are taken as positive.
        return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    // Handing the work to the source view reuses its bounding box of four corners.
    return other->convertRectToView(rect, this);
}

std::shared_ptr<View> View::hitTest(Point point)
{
    // Any one of these rules out the whole subtree, so subviews are not asked either. An alpha of
    // exactly 0.01 can still be hit.
    if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01 || !pointInside(point))
        return nullptr;
    // Later subviews lie in front, so the list is searched backwards and the frontmost hit wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        Point local = (*it)->convertPointFromView(point, this);
        if (auto hit = (*it)->hitTest(local))
            return hit;
    }
    // No subview claimed the point, so it belongs to this view itself.
    return std::static_pointer_cast<View>(shared_from_this());
}

} // namespace pf
