/*
 * Checks where the standard folders lie and how application, group and bundle containers are found
 * under a root. Home and container root are process-wide settings chosen in three steps: a path
 * set by the program, then an environment variable, then a fallback. Each test that sets one
 * returns it to null, because a leftover path would point later tests at a folder that has been
 * removed.
 */
#include "TemporaryFolder.h"
#include "platform/fs/Applications.h"
#include "platform/fs/StandardFolders.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace pf;

TEST(StandardFolders, LiveUnderTheChosenHome)
{
    TemporaryFolder folder;
    StandardFolders::setHome(folder.path());
    EXPECT_EQ(StandardFolders::home(), folder.path());
    EXPECT_EQ(StandardFolders::documents(), folder.path("Documents"));
    EXPECT_EQ(StandardFolders::caches(), folder.path("Library/Caches"));
    EXPECT_EQ(StandardFolders::preferences(), folder.path("Library/Preferences"));
    EXPECT_EQ(StandardFolders::temporary(), folder.path("tmp"));

    // A null string withdraws the choice, which lets the environment variable set next take
    // effect.
    StandardFolders::setHome(String());
    ::setenv("VOXLET_HOME", "/somewhere/else", 1);
    EXPECT_EQ(StandardFolders::caches(), String("/somewhere/else/Library/Caches"));
    ::unsetenv("VOXLET_HOME");
    // With neither a chosen home nor the variable, a fallback path with this name part is used.
    EXPECT_TRUE(StandardFolders::home().contains("voxlet-home-"));
}

// Gives each test a container root of its own. TearDown runs before the members are destroyed, so
// the setting is withdrawn while the folder still exists.
class ApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override { Applications::setContainerRoot(m_root.path()); }
    void TearDown() override { Applications::setContainerRoot(String()); }
    TemporaryFolder m_root;
};

TEST_F(ApplicationsTest, FindsInstalledAppsAndTheirGroupsByTheDocumentedLayout)
{
    EXPECT_FALSE(Applications::isInstalled("com.example.app"));
    EXPECT_TRUE(Applications::dataContainerPath("com.example.app").isNull());
    m_root.write("Shared/AppGroup/group.example/marker", "");
    // A group is only reachable through an installed app.
    EXPECT_TRUE(Applications::groupContainerPath("com.example.app", "group.example").isNull());

    // Writing any file below Applications/<identifier> creates that folder, and this is enough for
    // the app to count as installed.
    m_root.write("Applications/com.example.app/Documents/db", "");
    EXPECT_TRUE(Applications::isInstalled("com.example.app"));
    EXPECT_EQ(Applications::dataContainerPath("com.example.app"), m_root.path("Applications/com.example.app"));
    EXPECT_EQ(Applications::groupContainerPath("com.example.app", "group.example"),
        m_root.path("Shared/AppGroup/group.example"));
    EXPECT_TRUE(Applications::groupContainerPath("com.example.app", "group.unknown").isNull());
    EXPECT_TRUE(Applications::bundlePath("com.example.app").isNull());
    m_root.write("Bundles/com.example.app/Info.plist", "");
    EXPECT_EQ(Applications::bundlePath("com.example.app"), m_root.path("Bundles/com.example.app"));
    // The program's own group needs no installed app, and the path is answered although the test
    // never creates that group.
    EXPECT_EQ(Applications::ownGroupContainerPath("group.mine"), m_root.path("Shared/AppGroup/group.mine"));
}

TEST_F(ApplicationsTest, IdentifiersNeverLeaveTheRoot)
{
    // The app "x" is really there, so "../Applications/x" would reach an existing folder if it
    // were simply joined to the path. It also means the group lookups below fail because of the
    // identifier, not for want of an app.
    m_root.write("Applications/x/marker", "");
    for (const char* identifier : { "", ".", "..", "../Applications/x", "a/b", "/etc" }) {
        SCOPED_TRACE(identifier);
        EXPECT_TRUE(Applications::dataContainerPath(identifier).isNull());
        EXPECT_TRUE(Applications::groupContainerPath("x", identifier).isNull());
        EXPECT_TRUE(Applications::ownGroupContainerPath(identifier).isNull());
    }
}

TEST(Applications, RootComesFromTheEnvironmentUnlessSet)
{
    ::setenv("VOXLET_CONTAINER_ROOT", "/env/root", 1);
    EXPECT_EQ(Applications::containerRoot(), String("/env/root"));
    // The variable is still set here, so the next check shows that a chosen root wins over it. The
    // location is answered without any such folder existing.
    Applications::setContainerRoot("/chosen");
    EXPECT_EQ(Applications::dataContainerLocation("a.b"), String("/chosen/Applications/a.b"));
    Applications::setContainerRoot(String());
    ::unsetenv("VOXLET_CONTAINER_ROOT");
    EXPECT_EQ(Applications::containerRoot(), StandardFolders::home().appendingPathComponent("Containers"));
}
