/*
 * Checks with small files in a temporary folder that a store's parts are moved and destroyed
 * together, that adds to a coordinator are logged or made to fail, and that a model is built once
 * by name. The file tests plant short texts as the store, its log and its index, call the helper
 * and read the paths back to see what is left. The add log and the model registry are shared
 * objects, so the tests that use them undo their changes at the end.
 */
#include "platform/persistence/ManagedObjectModelRegistry.h"
#include "platform/persistence/PersistentStoreAddLog.h"
#include "platform/persistence/PersistentStoreFiles.h"
#include "tests/platform/persistence/PersistenceFixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using persistence_test::TemporaryFolder;

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the test goes on. An existing file is overwritten.
void write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives a marker text, so a missing file can be told from an empty
// one, which gives an empty string.
std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
}

TEST(PersistentStoreFiles, MoveTakesTheLogAndIndexAlongAndNeverReplacesTheDestination)
{
    TemporaryFolder folder;
    auto from = folder.path() / "Store.sqlite";
    write(from, "store");
    write(folder.path() / "Store.sqlite-wal", "log");
    write(folder.path() / "Other.sqlite-shm", "index of something else");
    ASSERT_TRUE(pf::PersistentStoreFiles::moveStore(folder.fileURL("Store.sqlite"), folder.fileURL("Other.sqlite")));
    EXPECT_EQ(read(folder.path() / "Other.sqlite"), "store");
    EXPECT_EQ(read(folder.path() / "Other.sqlite-wal"), "log");
    // An index left at the destination belonged to another file: it is dropped.
    EXPECT_EQ(read(folder.path() / "Other.sqlite-shm"), "<none>");
    EXPECT_EQ(read(from), "<none>");
    EXPECT_EQ(read(folder.path() / "Store.sqlite-wal"), "<none>");

    // The first move took the source away, so it is written again. The destination still holds
    // "store", and the refused move must leave both texts as they are.
    write(from, "second");
    pf::ErrorRef error;
    EXPECT_FALSE(
        pf::PersistentStoreFiles::moveStore(folder.fileURL("Store.sqlite"), folder.fileURL("Other.sqlite"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_EQ(read(folder.path() / "Other.sqlite"), "store");
    EXPECT_EQ(read(from), "second");
}

TEST(PersistentStoreFiles, DestroyRemovesEveryPartAndToleratesMissingOnes)
{
    TemporaryFolder folder;
    // No log is written here, so the first call already meets a missing part; the last call finds
    // none of the three.
    write(folder.path() / "Store.sqlite", "store");
    write(folder.path() / "Store.sqlite-shm", "index");
    EXPECT_TRUE(pf::PersistentStoreFiles::destroyStore(folder.fileURL("Store.sqlite")));
    for (const char* name : { "Store.sqlite", "Store.sqlite-wal", "Store.sqlite-shm" })
        EXPECT_EQ(read(folder.path() / name), "<none>") << name;
    EXPECT_TRUE(pf::PersistentStoreFiles::destroyStore(folder.fileURL("Store.sqlite")));
}

TEST(PersistentStoreAddLog, RecordsAddsAndFailsTheScriptedOnes)
{
    TemporaryFolder folder;
    auto& log = pf::PersistentStoreAddLog::shared();
    log.reset();
    auto model = persistence_test::makeLibraryModel();
    auto coordinator = pf::PersistentStoreCoordinator::create(model);
    // Only the next add fails. The same add repeated below goes through, which leaves one entry of
    // each kind in call order.
    log.failNextAdds(1);
    pf::ErrorRef error;
    pf::Dictionary options { { pf::MigratePersistentStoresAutomaticallyOption, true } };
    EXPECT_FALSE(coordinator->addPersistentStore(
        pf::SQLiteStoreType, pf::String(), folder.fileURL("A.sqlite"), options, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "A.sqlite"));
    EXPECT_TRUE(
        coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), folder.fileURL("A.sqlite"), options));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].scriptedFailure);
    EXPECT_FALSE(entries[1].scriptedFailure);
    EXPECT_EQ(entries[1].url, folder.fileURL("A.sqlite"));
    EXPECT_TRUE(entries[1].options[pf::MigratePersistentStoresAutomaticallyOption].boolValue());
    log.reset();
}

TEST(ManagedObjectModelRegistry, BuildsEachModelOnceByName)
{
    auto& registry = pf::ManagedObjectModelRegistry::shared();
    int builds = 0;
    // The builder captures the local counter by reference, so the registration must be gone before
    // this test returns.
    registry.registerModel("RegistryTest", [&] {
        ++builds;
        return persistence_test::makeLibraryModel();
    });
    EXPECT_TRUE(registry.hasModel("RegistryTest"));
    auto first = registry.modelNamed("RegistryTest");
    EXPECT_TRUE(first);
    EXPECT_EQ(registry.modelNamed("RegistryTest"), first);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(registry.modelNamed("NotRegistered"));
    registry.unregisterModel("RegistryTest");
    EXPECT_FALSE(registry.hasModel("RegistryTest"));
}

} // namespace
