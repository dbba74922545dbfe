#include "TemporaryFolder.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileCoordinator.h"
#include "platform/fs/FileManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(FileSystemFigures, AttributesAndWritability)
{
    TemporaryFolder folder;
    auto& files = pf::FileManager::defaultManager();
    auto attributes = files.attributesOfFileSystemForPath(folder.path());
    ASSERT_TRUE(attributes);
    EXPECT_GT((*attributes)["FileSystemSize"].uint64Value(), 0u);
    EXPECT_LE((*attributes)["FileSystemFreeSize"].uint64Value(), (*attributes)["FileSystemSize"].uint64Value());
    pf::ErrorRef error;
    EXPECT_FALSE(files.attributesOfFileSystemForPath(folder.path("missing/deeper"), &error));
    EXPECT_TRUE(error);

    // A path with nothing at it is judged by the folder that would hold it: "new-file" counts as
    // writable because its folder exists, "missing/new-file" does not.
    EXPECT_TRUE(files.isWritableFileAtPath(folder.path("new-file")));
    folder.write("present", "x");
    EXPECT_TRUE(files.isWritableFileAtPath(folder.path("present")));
    EXPECT_FALSE(files.isWritableFileAtPath(folder.path("missing/new-file")));
    EXPECT_FALSE(files.isWritableFileAtPath(""));
}

TEST(CloudContainer, AnswersItsScriptAndRecordsDownloads)
{
    auto& cloud = pf::CloudContainer::shared();
    // One object serves the whole process, so values left by an earlier test would otherwise
    // answer here.
    cloud.reset();
    EXPECT_TRUE(cloud.URLForUbiquityContainerIdentifier("a.b").isNull());
    cloud.setContainerURL("a.b", pf::URL::fileURL("/tmp/cloud", true));
    EXPECT_EQ(cloud.URLForUbiquityContainerIdentifier("a.b"), pf::URL::fileURL("/tmp/cloud", true));
    EXPECT_FALSE(cloud.hasValuesForItem("/tmp/cloud/x"));
    EXPECT_FALSE(cloud.valuesForItem("/tmp/cloud/x").isUbiquitous);
    pf::UbiquitousItemValues values;
    values.isUbiquitous = true;
    cloud.setValuesForItem("/tmp/cloud/x", values);
    EXPECT_TRUE(cloud.hasValuesForItem("/tmp/cloud/x"));
    EXPECT_TRUE(cloud.valuesForItem("/tmp/cloud/x").isUbiquitous);
    cloud.setDownloadError("/tmp/cloud/bad", pf::Error::make("CloudErrorDomain", 1));
    EXPECT_TRUE(cloud.startDownloadingUbiquitousItem("/tmp/cloud/x"));
    pf::ErrorRef error;
    EXPECT_FALSE(cloud.startDownloadingUbiquitousItem("/tmp/cloud/bad", &error));
    EXPECT_TRUE(error);
    // A refused download is recorded as well, and the list keeps the order of the calls.
    EXPECT_EQ(cloud.downloadRequests(), (std::vector<pf::String> { "/tmp/cloud/x", "/tmp/cloud/bad" }));
    EXPECT_EQ(cloud.sharedMediaRoot(), "/var/mobile/Media");
    cloud.reset();
    EXPECT_TRUE(cloud.URLForUbiquityContainerIdentifier("a.b").isNull());
}

TEST(FileCoordinator, AWriterHasTheItemAloneAgainstAReader)
{
    pf::FileCoordinator::reset();
    TemporaryFolder folder;
    pf::URL url = pf::URL::fileURL(folder.path("item"));
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    auto work = [&](bool write) {
        pf::FileCoordinator coordinator;
        auto accessor = [&](const pf::URL& given) {
            // fetch_add answers the count before the increment, so anything but 0 means the other
            // thread is inside right now. A URL other than the requested one raises the same flag.
            if (given != url || inside.fetch_add(1) != 0)
                overlapped = true;
            // Yielding between the increment and the decrement invites the other thread in, which
            // makes a missing exclusion more likely to show.
            std::this_thread::yield();
            inside.fetch_sub(1);
        };
        for (int i = 0; i < 200; ++i) {
            if (write)
                coordinator.coordinateWritingItemAtURL(url, pf::FileCoordinatorWritingForReplacing, nullptr, accessor);
            else
                coordinator.coordinateReadingItemAtURL(
                    url, pf::FileCoordinatorReadingWithoutChanges, nullptr, accessor);
        }
    };
    std::thread first(work, true);
    std::thread second(work, false);
    first.join();
    second.join();
    EXPECT_FALSE(overlapped.load());
    // Two threads make 200 requests each, and every one is recorded: 2 * 200 = 400.
    EXPECT_EQ(pf::FileCoordinator::requests().size(), 400u);
    pf::FileCoordinator::reset();
}

} // namespace
