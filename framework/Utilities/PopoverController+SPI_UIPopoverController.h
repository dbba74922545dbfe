#pragma once

#include "platform/ui/PopoverController.h"

namespace PopoverController_SPI_UIPopoverController {

// The private background styles: cream is 2, clear is 1.
void spi_setPopoverBackgroundStyleCream(pf::PopoverController&);
void spi_setPopoverBackgroundStyleClear(pf::PopoverController&);

} // namespace PopoverController_SPI_UIPopoverController
