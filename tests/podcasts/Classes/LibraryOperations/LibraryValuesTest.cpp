// The library-wide values that read outside the database: the free space of the library's volume and the "last
// updated" text.
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/log/LogCapture.h"
#include "platform/plist/PropertyList.h"
#include "platform/text/DateFormatter.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/MTConstants.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/RunTogether.h"
#include "tests/support/TemporaryContainer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(LibraryFreeSpaceTest, UnreadableVolumeIsLoggedAndRaised)
{
    testsupport::TemporaryContainer container;
    testsupport::LibraryFixture { .database = false }.build();
    // The documents folder is a link to nothing: the volume that holds it cannot be asked.
    std::string documents = testsupport::LibraryFixture::documentsPath().utf8();
    std::filesystem::remove_all(documents);
    std::filesystem::create_symlink(documents + "-gone", documents);

    pf::testing::LogCapture capture;
    try {
        MTLibrary::freeSpace();
        ADD_FAILURE() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), kMTLibraryErrorException);
        EXPECT_EQ(exception.userInfo()["domain"], pf::Value(pf::FileManager::errorDomain()));
        EXPECT_EQ(exception.userInfo()["code"], pf::Value(int64_t { ENOENT }));
    }
    auto logged = capture.entries("com.vornel.podcasts", "Database");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].message.hasPrefix("Library error: "));
    EXPECT_TRUE(logged[0].message.contains(pf::String(documents)));
}

TEST(LibraryFreeSpaceTest, ReadableVolumeAnswersItsFreeBytes)
{
    testsupport::TemporaryContainer container;
    testsupport::LibraryFixture { .database = false }.build();
    auto space = std::filesystem::space(testsupport::LibraryFixture::documentsPath().utf8());
    // Other writers on the machine move the figure a little between the two readings.
    double answered = static_cast<double>(MTLibrary::freeSpace());
    EXPECT_NEAR(answered, static_cast<double>(space.available), 64.0 * 1024 * 1024);
}

// The formatter of the text is shared by the process and made on first use; eight threads asking at once in a fresh
// process all meet it unbuilt.
TEST(LibraryLastUpdatedTextTest, FirstUseFromEightThreads)
{
    testsupport::TemporaryContainer container;
    testsupport::LibraryFixture { .database = false }.build();
    pf::Locale::setCurrent(pf::Locale("en_US"));
    pf::TimeZone::setSystem(pf::TimeZone::gmt());
    std::string resources = (std::filesystem::path(container.root().utf8()) / "Bundle" / "Resources").string();
    std::filesystem::create_directories(resources);
    ASSERT_TRUE(pf::PropertyList::writeValueToFile(pf::Value(pf::Dictionary { { "Last Updated", "Updated %@" } }),
        pf::String(resources + "/Localizable.strings"), pf::PropertyList::Format::XML));
    pf::Bundle::setMainBundle(pf::Bundle::bundleWithPath(container.root().appendingPathComponent("Bundle")));
    pf::UserDefaults::standard()->setDouble(725889600, kMTAllPodcastsLastUpdatedDate); // 2024-01-02 12:00 UTC
    auto library = MTLibrary::sharedInstance();

    std::vector<pf::String> texts(8);
    testsupport::runTogether(8, [&](int thread) { texts[thread] = library->lastUpdatedDateString(); });
    for (auto& text : texts)
        EXPECT_EQ(text, pf::String(u"Updated Jan 2, 2024, 12:00\u202FPM"));

    pf::Bundle::setMainBundle(nullptr);
    pf::Locale::resetCurrent();
    pf::TimeZone::resetSystem();
}

} // namespace
