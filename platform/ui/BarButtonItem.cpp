#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"

namespace pf {

std::shared_ptr<BarButtonItem> BarButtonItem::create(
    const String& title, BarButtonItemStyle style, const ObjectRef& target, const String& action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = title;
    item->m_style = style;
    item->m_target = target;
    item->m_action = action;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithSystemItem(
    BarButtonSystemItem systemItem, const ObjectRef& target, const String& action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = systemItem;
    item->m_target = target;
    item->m_action = action;
    return item;
}

bool BarButtonItem::isSpace() const
{
    return m_systemItem == BarButtonSystemItem::FlexibleSpace || m_systemItem == BarButtonSystemItem::FixedSpace;
}

void BarButtonItem::setTitleTextAttributes(std::optional<TitleTextAttributes> attributes, uint64_t state)
{
    if (attributes)
        m_titleTextAttributes[state] = std::move(*attributes);
    else
        m_titleTextAttributes.erase(state);
}

std::optional<TitleTextAttributes> BarButtonItem::titleTextAttributesForState(uint64_t state) const
{
    auto found = m_titleTextAttributes.find(state);
    if (found == m_titleTextAttributes.end())
        found = m_titleTextAttributes.find(ControlStateNormal);
    if (found == m_titleTextAttributes.end())
        return std::nullopt;
    return found->second;
}

void BarButtonItem::setBackgroundImage(std::shared_ptr<Image> image, uint64_t state, BarMetrics metrics)
{
    storeLook(m_backgroundImages, std::pair { state, metrics }, std::move(image));
}

std::shared_ptr<Image> BarButtonItem::ownBackgroundImage(uint64_t state, BarMetrics metrics) const
{
    return findLook(m_backgroundImages, std::pair { state, metrics });
}

std::shared_ptr<Image> BarButtonItem::backgroundImageForState(uint64_t state, BarMetrics metrics) const
{
    for (auto candidate : { metrics, BarMetrics::Default }) {
        if (auto image = ownBackgroundImage(state, candidate))
            return image;
        if (auto image = ownBackgroundImage(ControlStateNormal, candidate))
            return image;
    }
    return nullptr;
}

void BarButtonItem::sendAction()
{
    if (m_action.isEmpty())
        return;
    Application::sharedApplication()->sendAction(m_action, target(), shared_from_this(), nullptr);
}

} // namespace pf
