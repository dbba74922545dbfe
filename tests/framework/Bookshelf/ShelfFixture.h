/*
 * Provides two ready-made shelf looks, one drawn from named images and one from gradient colours,
 * and a fixture for tests that write shelf images to disk. The fixture points the image manifest
 * at the test resources, so the named images of the classic look resolve. Code under test writes
 * into output(), and files() lists what arrived.
 */
#pragma once

#include "framework/Bookshelf/GVBookshelfImageConfiguration.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace shelf_test {

// The bundled placeholder artwork of a shelf.
inline std::shared_ptr<GVBookshelfImageConfiguration> classicConfiguration()
{
    auto configuration = std::make_shared<GVBookshelfImageConfiguration>();
    configuration->setShelfBackgroundImage(pf::Image::named("ShelfWood.png"));
    configuration->setTopShelfShadingImage(pf::Image::named("TopShelfShading.png"));
    configuration->setVornelLogoImage(pf::Image::named("ShelfLogo.png"));
    configuration->setShelfImage(pf::Image::named("ShelfBoard.png"));
    // Portrait and landscape share one board image.
    configuration->setLandscapeShelfImage(pf::Image::named("ShelfBoard.png"));
    configuration->setShelfShadingImage(pf::Image::named("ShelfShading.png"));
    return configuration;
}

inline std::shared_ptr<GVBookshelfImageConfiguration> modernConfiguration()
{
    auto configuration = std::make_shared<GVBookshelfImageConfiguration>();
    // This look sets colours but no images.
    configuration->setUsesModernUI(true);
    configuration->setShelfGradientTopColor(pf::Color::rgb(0.9, 0.85, 0.8));
    configuration->setShelfGradientMidColor(pf::Color::rgb(0.8, 0.7, 0.6));
    configuration->setShelfGradientMidY(0.8);
    configuration->setShelfGradientBottomColor(pf::Color::rgb(0.5, 0.4, 0.3));
    return configuration;
}

// A temporary output folder, the bundled image manifest and a main screen of scale 1.
class ShelfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        // Images loaded by name in an earlier test would otherwise come from the cache instead of
        // this manifest.
        pf::Image::clearNamedCache();
    }
    // The manifest path is shared by the whole process, so it must not outlast the test.
    void TearDown() override { pf::ImageManifest::setPath(pf::String()); }

    std::vector<pf::String> files() const
    {
        // A folder that cannot be read gives an empty list, the same as a folder without files.
        return pf::FileManager::defaultManager().contentsOfDirectory(output()).value_or(std::vector<pf::String> {});
    }
    pf::String output() const { return pf::String(folder.path()); }

    testsupport::TemporaryFolder folder;
    // Shelf images are read back at the main screen's scale.
    ScopedMainScreen screen;
};

} // namespace shelf_test
