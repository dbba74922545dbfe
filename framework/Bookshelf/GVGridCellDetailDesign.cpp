/*
 * Adds a second text line and a now-playing icon to the cell class given as the template's base.
 * The getters make a view when it is missing, while reuse, layout and the open state test the
 * pointers first, so a cell that never used these views is not given them there. Setters change
 * content and ask for layout; layoutSubviews then derives the frames, the detail line from the
 * title's rectangle and the icon from the detail line.
 */
#include "framework/Bookshelf/GVGridCellDetailDesign.h"

#include "platform/graphics/Font.h"

#include <cmath>
#include <type_traits>

template <typename Base> const std::shared_ptr<pf::Label>& GVGridCellDetailDesign<Base>::detailText()
{
    if (!m_detailText) {
        m_detailText = pf::Label::create();
        m_detailText->setContentMode(pf::ViewContentMode::ScaleAspectFit);
        m_detailText->setClipsToBounds(true);
        m_detailText->setFont(pf::Font::systemFont(11));
        m_detailText->setBackgroundColor(pf::Color::clear());
        m_detailText->setTextAlignment(pf::Label::Alignment::Center);
        // Starts as a copy of the title at this moment, until setDetailText replaces it.
        m_detailText->setText(this->title());
        this->contentView()->addSubview(m_detailText);
    }
    return m_detailText;
}

template <typename Base> void GVGridCellDetailDesign<Base>::setDetailText(const pf::String& text)
{
    detailText()->setText(text);
    this->setNeedsLayout();
}

template <typename Base> std::shared_ptr<pf::Image> GVGridCellDetailDesign<Base>::nowPlayingListItemIcon()
{
    return pf::Image::named("NowPlayingListItemIcon.png");
}

template <typename Base> std::shared_ptr<pf::Image> GVGridCellDetailDesign<Base>::nowPlayingListItemIconSelected()
{
    return pf::Image::named("NowPlayingListItemIcon_Sel.png");
}

template <typename Base> const std::shared_ptr<pf::ImageView>& GVGridCellDetailDesign<Base>::currentlyPlayingIcon()
{
    if (!m_currentlyPlayingIcon) {
        // isCurrentlyPlaying tests this pointer, so making the icon already counts as playing,
        // though only setIsCurrentlyPlaying puts it into the content view.
        m_currentlyPlayingIcon = std::make_shared<pf::ImageView>(nowPlayingListItemIcon());
        m_currentlyPlayingIcon->setHighlightedImage(nowPlayingListItemIconSelected());
        m_currentlyPlayingIcon->setContentMode(pf::ViewContentMode::Center);
    }
    return m_currentlyPlayingIcon;
}

template <typename Base> void GVGridCellDetailDesign<Base>::setIsCurrentlyPlaying(bool playing)
{
    if (playing) {
        this->contentView()->addSubview(currentlyPlayingIcon());
    } else if (m_currentlyPlayingIcon) {
        m_currentlyPlayingIcon->removeFromSuperview();
        m_currentlyPlayingIcon = nullptr;
    }
    this->setNeedsLayout();
}

template <typename Base> void GVGridCellDetailDesign<Base>::setEnlargedSelectedState(bool open)
{
    void* context = m_detailText.get();
    pf::View::beginAnimations("GVGridViewCellDetailFolderOpenSelection", context);
    pf::View::setAnimationDuration(0.2);
    pf::View::setAnimationCurve(open ? pf::ViewAnimationCurve::EaseOut : pf::ViewAnimationCurve::EaseIn);
    pf::View::setAnimationBeginsFromCurrentState(true);
    Base::setEnlargedSelectedState(open);
    this->imageView()->layer().setShadowOpacity(open ? 0.1 : 0);
    pf::View::commitAnimations();

    pf::View::beginAnimations("FadeDetailText", context);
    pf::View::setAnimationBeginsFromCurrentState(true);
    if (open) {
        pf::View::setAnimationDuration(0.1);
    } else {
        pf::View::setAnimationDuration(0.2);
        // Closing waits out the 0.2 s animation above, so the text is fully back at 0.4 s; opening
        // hides it within 0.1 s, halfway through that animation.
        pf::View::setAnimationDelay(0.2);
    }
    if (m_detailText)
        m_detailText->setAlpha(open ? 0 : 1);
    pf::View::commitAnimations();
}

template <typename Base> void GVGridCellDetailDesign<Base>::prepareForReuse()
{
    Base::prepareForReuse();
    if (m_detailText)
        m_detailText->setText(pf::String());
    // Compiled only for the collection view cell base, so that the other instantiation needs no
    // such setter.
    if constexpr (std::is_base_of_v<GVGridCollectionViewCell, Base>)
        this->setGridCellDelegate(nullptr);
}

template <typename Base> pf::Rect GVGridCellDetailDesign<Base>::titleRectForBounds(const pf::Rect& bounds)
{
    return pf::Rect(0, bounds.maxY() + 5, bounds.size.width, std::ceil(this->textLabel()->font().lineHeight()));
}

template <typename Base> pf::Rect GVGridCellDetailDesign<Base>::detailRectForBounds(const pf::Rect& bounds)
{
    pf::Rect title = titleRectForBounds(bounds);
    // Overlaps the title's rectangle by 2: with bounds 100 high from 0 and a title line height of
    // 13.4, the title has y 105 and height 14, so this line starts at 117.
    return pf::Rect(0, title.maxY() - 2, bounds.size.width, std::ceil(detailText()->font().lineHeight()));
}

template <typename Base> void GVGridCellDetailDesign<Base>::layoutSubviews()
{
    Base::layoutSubviews();
    if (m_detailText && !m_detailText->text().isEmpty())
        m_detailText->setFrame(detailRectForBounds(this->bounds()));
    // Must follow the detail frame's update, because the icon copies it; with empty text it copies
    // whatever frame the label had before.
    if (m_currentlyPlayingIcon && m_detailText)
        m_currentlyPlayingIcon->setFrame(m_detailText->frame());
}

template class GVGridCellDetailDesign<GVGridViewCell>;
template class GVGridCellDetailDesign<GVGridCollectionViewCell>;
