/*
 * Builds an action sheet around a route picker and keeps the sheet's size in step with it. The
 * factory configures the picker and installs it as content; afterwards the picker's delegate
 * callbacks either measure it again or dismiss the sheet. The player is not part of the factory
 * and has to be set separately before a picked route can name anything.
 */
#include "framework/AV/Views/GVAVRoutingViewController.h"

#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "platform/fs/Bundle.h"

#include <algorithm>

GVAVRoutingViewController::GVAVRoutingViewController()
    : pf::AlertController(pf::String(), pf::String(), pf::AlertControllerStyle::ActionSheet)
{
}

std::shared_ptr<GVAVRoutingViewController> GVAVRoutingViewController::initWithType(int64_t itemType)
{
    return initWithType(itemType, false);
}

std::shared_ptr<GVAVRoutingViewController> GVAVRoutingViewController::initWithType(
    int64_t itemType, bool includeMirroring)
{
    auto controller = std::make_shared<GVAVRoutingViewController>();
    auto picker = pf::RoutePickerViewController::create(0);
    picker->setTableCellsBackgroundColor(pf::Color::white());
    picker->setItemType(itemType);
    picker->setIncludeMirroring(includeMirroring);
    // Wired here and not in the constructor, because the delegate is passed as a shared pointer,
    // which exists only once make_shared has returned.
    picker->setDelegate(controller);
    controller->m_routingViewController = picker;
    controller->addAction(pf::AlertAction::create(
        pf::Bundle::mainBundle()->localizedString("Cancel", "", pf::String()), pf::AlertActionStyle::Cancel));
    controller->updateContentViewController();
    return controller;
}

void GVAVRoutingViewController::updateContentViewController()
{
    setContentViewController(m_routingViewController);
    // Stored before the base class is told, because preferredContentSize() answers from this field
    // and would otherwise still give the previous size.
    m_preferredSize = computedPreferredContentSize();
    setPreferredContentSize(m_preferredSize);
}

pf::Size GVAVRoutingViewController::computedPreferredContentSize() const
{
    pf::Size size = m_routingViewController ? m_routingViewController->preferredContentSize() : pf::Size();
    // Only the height is capped: a picker of 320 by 720 gives 320 by 500, one of 320 by 300 stays
    // as it is.
    size.height = std::min(size.height, maximumContentHeight);
    return size;
}

void GVAVRoutingViewController::routingViewController(pf::RoutePickerViewController&, const pf::MediaRoute& route)
{
    dismissViewControllerAnimated(true);
    if (!m_player)
        return;
    if (auto videoView = m_player->videoView())
        videoView->setWavryRouteName(route.name);
}

void GVAVRoutingViewController::routingViewControllerDidUpdateContents(pf::RoutePickerViewController&)
{
    updateContentViewController();
}

void GVAVRoutingViewController::routingViewControllerDidShowWavryDebugScreen(pf::RoutePickerViewController&)
{
    dismissViewControllerAnimated(true);
}
