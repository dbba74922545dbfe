/*
 * Keeps a search bar moving with the content's scroll view and decides when it stays in view. An
 * observer on the scroll view's contentOffset moves the bar at each change, while the top inset
 * decides whether the list comes to rest with the bar revealed or hidden. The content reports the
 * end of a drag through a block, which may flip that inset with an animation. create must be used
 * to build a container, since it supplies the content that the loading methods rely on.
 */
#include "framework/View Controllers/GVSearchContainerViewController.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/KeyValueObserving.h"

namespace {
const pf::String contentOffsetKey = "contentOffset";
// Points by which the snap band is narrower than the bar, so that a list resting with the bar
// fully revealed falls outside the band.
constexpr double snapSlack = 5;
}

// Hears the content scroll view's offset for the container, which outlives it.
class GVSearchContainerViewController::OffsetObserver : public pf::KeyValueObserver {
public:
    explicit OffsetObserver(GVSearchContainerViewController& owner)
        : m_owner(owner)
    {
    }
    void observeValueForKeyPath(const pf::String& keyPath, pf::Object&, const pf::Dictionary&, void*) override
    {
        if (keyPath == contentOffsetKey)
            m_owner.followContentOffset();
    }

private:
    // A plain reference, so the container's destructor has to unregister this observer before the
    // container goes.
    GVSearchContainerViewController& m_owner;
};

GVSearchContainerViewController::GVSearchContainerViewController()
    : m_offsetObserver(std::make_shared<OffsetObserver>(*this))
{
}

std::shared_ptr<GVSearchContainerViewController> GVSearchContainerViewController::create(
    const std::shared_ptr<pf::ViewController>& content)
{
    PF_ASSERT_PARAM(content != nullptr);
    auto* protocol = dynamic_cast<GVSearchContentController*>(content.get());
    // Content that lacks the protocol is rejected before anything is built. The raw protocol
    // pointer stored below points into the same object as m_content, whose shared ownership keeps
    // it valid.
    PF_ASSERT_PARAM(protocol != nullptr);
    auto container = std::make_shared<GVSearchContainerViewController>();
    container->m_content = content;
    container->m_contentProtocol = protocol;
    // The block holds the container weakly, so the content may keep it without a cycle.
    std::weak_ptr<GVSearchContainerViewController> weak = container;
    protocol->setContentScrollViewWillEndBlock(
        [weak](pf::ScrollView& scrollView, pf::Point velocity, pf::Point* target) {
            if (auto self = weak.lock())
                self->_contentScrollViewWillEndDragging(scrollView, velocity, target);
        });
    container->setAutomaticallyAdjustsScrollViewInsets(false);
    container->addChildViewController(content);
    container->setTabBarItem(content->tabBarItem());
    return container;
}

GVSearchContainerViewController::~GVSearchContainerViewController()
{
    // Observation ends first, while m_scrollView still names the view that the observer was
    // registered on.
    setObservesContentOffset(false);
    if (m_content) {
        // An empty block takes back the one set in create, as the content may outlive this
        // container.
        m_contentProtocol->setContentScrollViewWillEndBlock({});
        m_content->willMoveToParentViewController(nullptr);
        m_content->removeFromParentViewController();
    }
}

void GVSearchContainerViewController::loadView()
{
    m_containerView = pf::View::create(pf::Rect(0, 0, 320, 480));
    m_containerView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    auto contentView = m_content->view();
    contentView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    contentView->setFrame(pf::Rect(0, 0, 320, 480));
    m_containerView->addSubview(contentView);
    // Completes the parenting begun by addChildViewController in create, now that the content's
    // view is in place.
    m_content->didMoveToParentViewController(this);

    m_searchBar = pf::SearchBar::create(pf::Rect());
    m_searchBar->sizeToFit();
    double height = m_searchBar->frame().height();
    // The bar starts just above the top edge: with a height of 44 its y is -44.
    // followContentOffset moves it from there.
    m_searchBar->setFrame(pf::Rect(0, -height, 320, height));
    m_searchBar->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleBottomMargin);
    m_containerView->addSubview(m_searchBar);
    m_searchBar->setDelegate(std::static_pointer_cast<GVSearchContainerViewController>(shared_from_this()));
    setView(m_containerView);
}

void GVSearchContainerViewController::viewDidLoad()
{
    pf::ViewController::viewDidLoad();
    contentScrollViewDidChange();
    setObservesContentOffset(true);
    m_contentProtocol->configureSearchContainerViewController(*this);
}

void GVSearchContainerViewController::viewWillAppear(bool animated)
{
    pf::ViewController::viewWillAppear(animated);
    // Each appearance starts with the bar hidden. The force flag makes the insets be written even
    // when the state is already false.
    setInsetsAdjusted(false, true);
}

void GVSearchContainerViewController::viewDidLayoutSubviews()
{
    pf::ViewController::viewDidLayoutSubviews();
    // The layout guides may have changed with the layout, so the insets are computed again for the
    // same state.
    setInsetsAdjusted(m_insetsAdjusted, true);
}

void GVSearchContainerViewController::contentScrollViewDidChange()
{
    if (m_scrollView) {
        // Must run before the reset, because the observer is removed from whatever m_scrollView
        // holds. It also clears the flag, which lets the later call register on the new view.
        setObservesContentOffset(false);
        m_scrollView.reset();
    }
    m_scrollView = m_contentProtocol->contentScrollView();
    if (!m_scrollView)
        return;
    m_usesLayoutGuide = !m_contentProtocol->hasHeaderView().value_or(false);
    setObservesContentOffset(true);
    setInsetsAdjusted(false, true);
}

void GVSearchContainerViewController::setObservesContentOffset(bool observes)
{
    // A repeated request is dropped here, so the observer is not added or removed twice in a row.
    if (observes == m_observesContentOffset)
        return;
    m_observesContentOffset = observes;
    if (!m_scrollView)
        return;
    if (observes)
        pf::addObserver(*m_scrollView, m_offsetObserver, contentOffsetKey, pf::KeyValueObservingOptionNew);
    else
        pf::removeObserver(*m_scrollView, m_offsetObserver.get(), contentOffsetKey);
}

void GVSearchContainerViewController::setInsetsAdjusted(bool adjusted, bool force)
{
    if (adjusted == m_insetsAdjusted && !force)
        return;
    m_insetsAdjusted = adjusted;
    if (!m_scrollView)
        return;
    double barHeight = m_searchBar ? m_searchBar->frame().height() : 0;
    pf::EdgeInsets inset = m_scrollView->contentInset();
    double topGuide = m_usesLayoutGuide ? topLayoutGuideLength() : 0;
    double bottomGuide = m_usesLayoutGuide ? bottomLayoutGuideLength() : 0;
    // With a bar of 44 and a top guide of 64 the list rests under an inset of 108 when revealed
    // and 64 when hidden. The left and right insets keep the values read above.
    inset.top = adjusted ? barHeight + topGuide : topGuide;
    inset.bottom = bottomGuide;
    m_scrollView->setContentInset(inset);
    m_scrollView->setScrollIndicatorInsets(inset);
}

void GVSearchContainerViewController::followContentOffset()
{
    if (!m_searchBar || !m_scrollView)
        return;
    pf::Rect frame = m_searchBar->frame();
    // Puts the bar's bottom edge at the top of the list's content. With a bar of 44, an offset of
    // -108 gives y = 64, right below a guide of 64, and an offset of 0 gives -44, out of sight.
    frame.origin.y = -m_scrollView->contentOffset().y - frame.height();
    m_searchBar->setFrame(frame);
}

void GVSearchContainerViewController::_contentScrollViewWillEndDragging(
    pf::ScrollView& scrollView, pf::Point, pf::Point*)
{
    double top = m_usesLayoutGuide ? -topLayoutGuideLength() : 0;
    double y = scrollView.contentOffset().y;
    double margin = (m_searchBar ? m_searchBar->frame().height() : 0) - snapSlack;
    bool nearRest = y >= top - margin && y <= top + margin;
    bool pulledPastBar = y < top - margin;
    // With a guide of 64 and a bar of 44, top is -64 and margin is 39. Ending at -103 to -25 hides
    // a revealed bar, and ending below -103 reveals a hidden one. A revealed list resting at -108
    // is past the band and stays as it is, and so does a list scrolled further down.
    if ((nearRest && m_insetsAdjusted) || (pulledPastBar && !m_insetsAdjusted)) {
        bool reveal = pulledPastBar;
        auto self = std::static_pointer_cast<GVSearchContainerViewController>(shared_from_this());
        pf::View::animate(snapDuration, [self, reveal] { self->setInsetsAdjusted(reveal); });
    }
}

void GVSearchContainerViewController::setNavigationBarHidden(bool hidden)
{
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(hidden, true);
}

std::optional<bool> GVSearchContainerViewController::searchBarShouldBeginEditing(pf::SearchBar& bar)
{
    setNavigationBarHidden(true);
    bar.setShowsCancelButton(true, true);
    return true;
}

std::optional<bool> GVSearchContainerViewController::searchBarShouldEndEditing(pf::SearchBar& bar)
{
    setNavigationBarHidden(false);
    bar.setShowsCancelButton(false, true);
    return true;
}

void GVSearchContainerViewController::searchBarCancelButtonClicked(pf::SearchBar& bar)
{
    // Giving up focus is all that is done here; the navigation bar and the cancel button are
    // restored in searchBarShouldEndEditing.
    bar.resignFirstResponder();
}
