/*
 * Each function hands one fixed style number to the controller's underscored setter and keeps no
 * state of its own.
 */
#include "framework/Utilities/PopoverController+SPI_UIPopoverController.h"

namespace PopoverController_SPI_UIPopoverController {

void spi_setPopoverBackgroundStyleCream(pf::PopoverController& controller)
{
    controller._setPopoverBackgroundStyle(2);
}

void spi_setPopoverBackgroundStyleClear(pf::PopoverController& controller)
{
    controller._setPopoverBackgroundStyle(1);
}

} // namespace PopoverController_SPI_UIPopoverController
