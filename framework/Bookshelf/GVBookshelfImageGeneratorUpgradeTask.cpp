/*
 * Runs one upgrade step: it reads the main screen's size and scale, picks the shelf count and
 * height for a pad or another device, and drives one generator through both orientations.
 */
#include "framework/Bookshelf/GVBookshelfImageGeneratorUpgradeTask.h"

#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/ui/Screen.h"

void GVBookshelfImageGeneratorUpgradeTask::startTask()
{
    if (!GVBookshelfImageGenerator::defaultConfiguration()) {
        GVLogCategoryDefault.error("No shelf image configuration is set; the shelf images are not pre-rendered");
        return;
    }
    auto screen = pf::Screen::mainScreen();
    pf::Size size = screen->bounds().size;
    double scale = screen->scale();
    bool pad = isPad();
    m_imageProducer = std::make_shared<GVBookshelfImageGenerator>();
    m_imageProducer->setUseSynchronousWrites(true);
    m_imageProducer->setNumberOfShelves(pad ? 8 : 6);
    m_imageProducer->setShelfHeight(pad ? 192 : 139);
    m_imageProducer->createWithSize(size, pad, true, scale);
    // The generator is reused for the rotated size, so the write mode, shelf count and shelf
    // height set above serve both passes.
    m_imageProducer->createWithSize(GVSizeRotate(size), pad, false, scale);
    m_imageProducer = nullptr;
}
