#pragma once

#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/text/Locale.h"
#include "platform/ui/Accessibility.h"

#include <gtest/gtest.h>

namespace decorations_test {

// Installs every decoration once for the process (with the framework's strings table and the bundled images), and
// runs each test on the virtual clock in en_US with an empty log of accessibility notices.
class DecorationsFixture : public ::testing::Test {
protected:
    static void installDecorations(void (*beforeInstalling)() = nullptr)
    {
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        GVAccessibilitySetFrameworkBundleForTesting(
            pf::Bundle::bundleWithPath(VOXLET_SOURCE_DIR "/framework/View Controllers"));
        GVAccessibilityRegisterDecorations();
        if (beforeInstalling)
            beforeInstalling();
        GVAccessibilityInitialize();
    }
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::Clock::setVirtual();
        pf::testing::resetAccessibilityNotices();
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
        pf::Locale::resetCurrent();
    }
};

} // namespace decorations_test
