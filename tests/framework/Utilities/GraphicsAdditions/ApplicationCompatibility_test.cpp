/*
 * Points the process-wide home folder at a fixed path, compares the two app folders derived from
 * it, then replaces that path so later tests don't inherit it.
 */
#include "framework/Utilities/Application+GVCompatibility.h"
#include "platform/fs/StandardFolders.h"

#include <gtest/gtest.h>

TEST(ApplicationGVCompatibility, FoldersAreTheUsersCachesAndDocuments)
{
    pf::StandardFolders::setHome("/tmp/voxlet-app-folders");
    EXPECT_EQ(
        Application_GVCompatibility::applicationCacheDirectory(), pf::String("/tmp/voxlet-app-folders/Library/Caches"));
    EXPECT_EQ(
        Application_GVCompatibility::applicationDocumentsDirectory(), pf::String("/tmp/voxlet-app-folders/Documents"));
    pf::StandardFolders::setHome(pf::String());
}
