#pragma once

#include "framework/Bookshelf/GVGridCollectionViewCell.h"
#include "framework/Bookshelf/GVGridViewCell.h"

#include <memory>

// The detail line and now-playing icon on top of a shelf cell: a second text line below the title (both below the
// cell's own area) and an icon over it while the item plays. The open state animates the cover's shadow and fades
// the detail text. Put on GVGridViewCell and on GVGridCollectionViewCell. Main thread only.
template <typename Base> class GVGridCellDetailDesign : public Base {
public:
    using Base::Base;

    const std::shared_ptr<pf::Label>& detailText();
    void setDetailText(const pf::String&);
    // Made on first use from "NowPlayingListItemIcon.png", with its highlighted twin.
    const std::shared_ptr<pf::ImageView>& currentlyPlayingIcon();
    bool isCurrentlyPlaying() const { return static_cast<bool>(m_currentlyPlayingIcon); }
    void setIsCurrentlyPlaying(bool);
    static std::shared_ptr<pf::Image> nowPlayingListItemIcon();
    static std::shared_ptr<pf::Image> nowPlayingListItemIconSelected();
    std::shared_ptr<pf::Label> existingDetailText() const { return m_detailText; }

    void setEnlargedSelectedState(bool) override;
    void prepareForReuse() override;
    pf::Rect titleRectForBounds(const pf::Rect&) override;
    pf::Rect detailRectForBounds(const pf::Rect&);
    void layoutSubviews() override;

private:
    std::shared_ptr<pf::Label> m_detailText;
    std::shared_ptr<pf::ImageView> m_currentlyPlayingIcon;
};

extern template class GVGridCellDetailDesign<GVGridViewCell>;
extern template class GVGridCellDetailDesign<GVGridCollectionViewCell>;
