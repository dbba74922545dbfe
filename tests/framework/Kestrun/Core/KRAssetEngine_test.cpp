/*
 * Checks that the asset engine builds and creates a cache folder per asset below the caches
 * folder, refuses ids and types that could lead outside it, and holds the managers a host sets.
 * The path tests run in a fixture that points the home folder at a temporary one, so the folders
 * they make stay out of the real home. The manager slots are static and outlive a test, so the
 * test that fills them also clears them. The last test covers the text an asset gives as its
 * description.
 */
#include "framework/Kestrun/Core/KRAsset.h"
#include "framework/Kestrun/Core/KRAssetEngine.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class KRAssetEngineTest : public ::testing::Test {
protected:
    void SetUp() override { pf::StandardFolders::setHome(pf::String(home.path())); }
    // The null home goes back before the home member is destroyed, so the setting does not point
    // at a removed folder.
    void TearDown() override { pf::StandardFolders::setHome(pf::String()); }

    pf::String caches() const { return pf::StandardFolders::caches(); }

    testsupport::TemporaryFolder home;
};

struct CachePathCase {
    const char* assetType;
    // A string object, not a character pointer, so that the row with a zero character inside keeps
    // its full length of 5.
    std::u16string assetID;
    const char* expected; // below the caches folder; null when the call must be refused
};

// Found by gtest through the argument's namespace; the trace of a failing row then shows its type
// and id.
std::ostream& operator<<(std::ostream& out, const CachePathCase& entry)
{
    return out << "type \"" << entry.assetType << "\" id \"" << pf::String(entry.assetID) << "\"";
}

// The folder between type and id is the id's first two characters: "ABCDEF" goes below "AB", and
// "12" below a folder of its own name. An id of one character goes below "KR" instead. A single
// dot inside an id is accepted, as in "a.b", but two in a row are refused, as in "x..y".
const CachePathCase cachePathCases[] = {
    { "epub", u"ABCDEF", "AssetInfo/epub/AB/ABCDEF" },
    { "KR", u"Z", "AssetInfo/KR/KR/Z" },
    { "KR", u"12", "AssetInfo/KR/12/12" },
    { "pdf", u"a.b", "AssetInfo/pdf/a./a.b" },
    { "epub", u"", nullptr },
    { "", u"ABC", nullptr },
    { "epub", u".", nullptr },
    { "epub", u"..", nullptr },
    { "epub", u"../../Documents", nullptr },
    { "epub", u"AB/CD", nullptr },
    { "epub", u"x..y", nullptr },
    { "epub", std::u16string(u"AB\0CD", 5), nullptr },
    { ".", u"ABC", nullptr },
    { "..", u"ABC", nullptr },
    { "a/b", u"ABC", nullptr },
};

TEST_F(KRAssetEngineTest, CachePathTable)
{
    for (const auto& entry : cachePathCases) {
        SCOPED_TRACE(::testing::PrintToString(entry));
        if (!entry.expected) {
            EXPECT_THROW(
                KRAssetEngine::cachePathForAssetType(entry.assetType, pf::String(entry.assetID)), pf::Exception);
            continue;
        }
        pf::String path = KRAssetEngine::cachePathForAssetType(entry.assetType, pf::String(entry.assetID));
        EXPECT_EQ(path, caches().appendingPathComponent(entry.expected));
        // The call creates the folder as well as naming it.
        EXPECT_TRUE(pf::FileManager::defaultManager().isDirectory(path));
    }
    // Nothing was made for the refused ones beside the accepted folders.
    auto types = pf::FileManager::defaultManager().contentsOfDirectory(caches().appendingPathComponent("AssetInfo"));
    // Stops here on an empty result, which the next line would dereference.
    ASSERT_TRUE(types);
    EXPECT_EQ(*types, (std::vector<pf::String> { "KR", "epub", "pdf" }));
}

TEST_F(KRAssetEngineTest, RefusalNamesTheFailedCondition)
{
    try {
        KRAssetEngine::cachePathForAssetID("");
        FAIL() << "an empty id was accepted";
    } catch (const pf::Exception& exception) {
        // The reason quotes the failed condition as it is written in the source, so rewording that
        // condition changes this text.
        EXPECT_EQ(exception.reason(), pf::String("Invalid parameter not satisfying: assetID.length()"));
    }
}

TEST_F(KRAssetEngineTest, OneCharacterIdSharesTheKRShard)
{
    pf::String path = KRAssetEngine::cachePathForAssetID("q");
    auto components = path.pathComponents();
    // Guards the iterator arithmetic below, which needs at least four components.
    ASSERT_GE(components.size(), 4u);
    std::vector<pf::String> last(components.end() - 4, components.end());
    EXPECT_EQ(last, (std::vector<pf::String> { "AssetInfo", "KR", "KR", "q" }));
}

TEST_F(KRAssetEngineTest, AFolderThatCannotBeMadeRaises)
{
    // A file where the type's folder should be.
    ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(caches().appendingPathComponent("AssetInfo"), true));
    ASSERT_TRUE(pf::FileManager::defaultManager().createFile(caches().appendingPathComponent("AssetInfo/epub")));
    try {
        KRAssetEngine::cachePathForAssetType("epub", "ABCD");
        FAIL() << "no exception";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.name(), pf::String(pf::InternalInconsistencyException));
        // The message gives the whole requested path, although the obstacle sits two levels higher
        // at "epub". What follows the bracket is not compared.
        EXPECT_TRUE(exception.reason().hasPrefix(pf::String("Could not create cache [path: ")
            + caches().appendingPathComponent("AssetInfo/epub/AB/ABCD") + "] "))
            << exception.reason();
    }
}

TEST_F(KRAssetEngineTest, SlotsHoldWhatTheHostSets)
{
    auto first = std::make_shared<pf::Object>();
    auto second = std::make_shared<pf::Object>();
    KRAssetEngine::setLibraryMgr(first);
    KRAssetEngine::setStoreMgr(second);
    EXPECT_EQ(KRAssetEngine::libraryMgr(), first);
    EXPECT_EQ(KRAssetEngine::storeMgr(), second);
    // Holds as long as no earlier test in the process leaves a manager in this slot.
    EXPECT_EQ(KRAssetEngine::appInfoMgr(), nullptr);
    KRAssetEngine::setLibraryMgr(second);
    EXPECT_EQ(KRAssetEngine::libraryMgr(), second);
    // A weak pointer watches without owning, so after the reset below a slot still holding the
    // object would be what keeps it alive.
    std::weak_ptr<pf::Object> released = first;
    first.reset();
    EXPECT_TRUE(released.expired()) << "the slot kept the object it replaced";
    // Clears the static slots, or the second object would stay alive and be visible to later
    // tests.
    KRAssetEngine::setLibraryMgr(nullptr);
    KRAssetEngine::setStoreMgr(nullptr);
}

TEST(KRAsset, DescriptionNamesItsValues)
{
    auto asset = KRAsset::initWithAssetType("epub", "ID1", pf::URL::fromString("file:///books/a.epub"));
    pf::String text = asset->description();
    EXPECT_TRUE(text.hasPrefix("<KRAsset: ")) << text;
    EXPECT_TRUE(text.hasSuffix(">, assetType=epub, assetID=ID1, url=file:///books/a.epub")) << text;
}

} // namespace
