#pragma once

#include "framework/View Controllers/GVSearchContentController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"

#include <memory>

// Wraps a content controller's scrolling list and puts a search bar above it that behaves like part of the list: it
// rides on the list's offset, hides behind the top edge when the list scrolls, and snaps into or out of view when a
// drag ends near the top. The navigation bar hides while a search is typed. Main thread only.
class GVSearchContainerViewController : public pf::ViewController, public pf::SearchBarDelegate {
public:
    // How long the bar takes to snap in or out.
    static constexpr double snapDuration = 0.2;

    // The content must be a GVSearchContentController too.
    static std::shared_ptr<GVSearchContainerViewController> create(const std::shared_ptr<pf::ViewController>& content);
    GVSearchContainerViewController();
    ~GVSearchContainerViewController() override;

    const std::shared_ptr<pf::ViewController>& contentViewController() const { return m_content; }
    // Made by loadView.
    const std::shared_ptr<pf::SearchBar>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<pf::ScrollView>& contentScrollView() const { return m_scrollView; }
    bool usesLayoutGuide() const { return m_usesLayoutGuide; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Takes over the content's current scroll view.
    void contentScrollViewDidChange();
    bool observesContentOffset() const { return m_observesContentOffset; }
    void setObservesContentOffset(bool);
    // Yes while the search bar is revealed: the insets make room for it.
    bool insetsAdjusted() const { return m_insetsAdjusted; }
    void setInsetsAdjusted(bool adjusted) { setInsetsAdjusted(adjusted, false); }
    void setInsetsAdjusted(bool adjusted, bool force);
    // Snaps the bar when a drag of the content ends; velocity and target are not read.
    void _contentScrollViewWillEndDragging(pf::ScrollView&, pf::Point velocity, pf::Point* targetContentOffset);

    std::optional<bool> searchBarShouldBeginEditing(pf::SearchBar&) override;
    std::optional<bool> searchBarShouldEndEditing(pf::SearchBar&) override;
    void searchBarCancelButtonClicked(pf::SearchBar&) override;

    pf::String className() const override { return "GVSearchContainerViewController"; }

private:
    class OffsetObserver;
    void followContentOffset();
    void setNavigationBarHidden(bool hidden);

    std::shared_ptr<pf::ViewController> m_content;
    GVSearchContentController* m_contentProtocol { nullptr };
    std::shared_ptr<pf::View> m_containerView;
    std::shared_ptr<pf::SearchBar> m_searchBar;
    std::shared_ptr<pf::ScrollView> m_scrollView;
    std::shared_ptr<OffsetObserver> m_offsetObserver;
    bool m_usesLayoutGuide { true };
    bool m_insetsAdjusted { false };
    bool m_observesContentOffset { false };
};
