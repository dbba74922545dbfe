#pragma once

#include "platform/graphics/BitmapImage.h"

#include <gtest/gtest.h>
#include <string>

namespace voxlet::testing {

// Compares a render with a golden PNG. Pixels match when every channel (premultiplied, after the render has been
// through PNG itself) lies within `tolerance` of the golden's. On a mismatch the render and a difference image
// (mismatching pixels red over a faded copy) are written to "<build>/golden-failures/<name>.actual.png" and
// ".diff.png", and the message says where. With VOXLET_UPDATE_GOLDENS=1 in the environment the golden is rewritten
// from the render instead, and the comparison passes.
::testing::AssertionResult matchesGolden(
    const pf::BitmapImage& render, const std::string& goldenPath, int tolerance = 2);

// The folder of the golden files of a test folder under tests/: "<source>/tests/<relative>/goldens".
std::string goldenFolder(const std::string& relativeTestFolder);

} // namespace voxlet::testing
