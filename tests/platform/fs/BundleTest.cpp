#include "platform/fs/Bundle.h"

#include "TemporaryFolder.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

void writeList(const TemporaryFolder& folder, const std::string& relative, const Dictionary& contents)
{
    Data data = PropertyList::dataFromValue(Value(contents), PropertyList::Format::XML);
    folder.write(relative, std::string(data.view()));
}

} // namespace

TEST(Bundle, ReadsItsInformationAndResources)
{
    TemporaryFolder folder;
    writeList(folder, "Info.plist",
        { { Bundle::IdentifierKey, Value("com.example.app") }, { Bundle::NameKey, Value("Example") } });
    folder.write("Resources/icon.png", "png");
    folder.write("top.txt", "t");
    auto bundle = Bundle::bundleWithPath(folder.path());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), String("com.example.app"));
    EXPECT_EQ(bundle->bundleName(), String("Example"));
    EXPECT_EQ(bundle->pathForResource("icon", "png"), folder.path("Resources/icon.png"));
    EXPECT_EQ(bundle->pathForResource("top", "txt"), folder.path("top.txt"));
    EXPECT_TRUE(bundle->pathForResource("icon", "jpg").isNull());
    EXPECT_TRUE(bundle->pathForResource("../Resources/icon", "png").isNull());
    EXPECT_FALSE(Bundle::bundleWithPath(folder.path("missing")));
}

TEST(Bundle, LocalizedStringPrefersTheLanguageThenFallsBackToValueThenKey)
{
    TemporaryFolder folder;
    writeList(folder, "Resources/en.lproj/Localizable.strings", { { "PLAY", Value("Play") } });
    writeList(folder, "Resources/Base.lproj/Localizable.strings",
        { { "PLAY", Value("Base play") }, { "STOP", Value("Stop") } });
    writeList(folder, "Resources/fr.lproj/Localizable.strings", { { "PLAY", Value("Lire") } });
    writeList(folder, "Resources/Player.strings", { { "NEXT", Value("Next") } });
    auto bundle = Bundle::create(folder.path(), {});

    struct Case {
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    };
    const Case cases[] = {
        { "PLAY", "", nullptr, "Play" },
        { "PLAY", "", "", "Play" },
        { "PLAY", "", "Localizable", "Play" },
        { "STOP", "", nullptr, "Stop" }, // from Base.lproj
        { "MISSING", "", nullptr, "MISSING" },
        { "MISSING", nullptr, nullptr, "MISSING" },
        { "MISSING", "Fallback", nullptr, "Fallback" },
        { "NEXT", "", "Player", "Next" },
        { "NEXT", "", "NoSuchTable", "NEXT" },
        { "NEXT", "", "../Resources/Player", "NEXT" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        EXPECT_EQ(bundle->localizedString(testCase.key, String(testCase.value), String(testCase.table)),
            String(testCase.expected));
    }
    bundle->setPreferredLanguage("fr");
    EXPECT_EQ(bundle->localizedString("PLAY", "", String()), String("Lire"));
}

TEST(Bundle, MainBundleIsSettableAndDefaultsToTheExecutable)
{
    auto main = Bundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->bundleName().isEmpty());
    auto chosen = Bundle::create("/nowhere", { { Bundle::NameKey, Value("Host") } });
    Bundle::setMainBundle(chosen);
    EXPECT_EQ(Bundle::mainBundle(), chosen);
    Bundle::setMainBundle(nullptr);
    EXPECT_EQ(Bundle::mainBundle()->bundleName(), main->bundleName());
}
