/*
 * Exercises GVPersistentCache, a key-value and image store in an SQLite file, mostly through one
 * fixture that opens a cache in a temporary folder under a virtual clock. A test writes through
 * the cache, then reads the result back through it, through a second connection once the cache is
 * closed, or through a copy of the file and its log taken while it is open, which stands for a
 * crash. Closing comes before direct access because the cache holds its file exclusively. Much of
 * the checking concerns the running total of stored bytes, which must agree in memory, on disk and
 * after a crash. A separate group tests the set of remembered misses by itself.
 */
#include "framework/Cache/GVDatabaseHandle.h"
#include "framework/Cache/GVPersistentCache.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Screen.h"
#include "tests/support/TemporaryContainer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unordered_set>

// Reaches the cache's private steps to replay interleavings that threads produce only by chance.
class GVPersistentCacheTesting {
public:
    using UnknownKeys = GVPersistentCache::UnknownKeys;
    // Take this before the query being replayed and hand it to recordMiss: a miss whose count is
    // out of date by then is dropped.
    static uint64_t insertCount(GVPersistentCache& cache) { return cache.insertCount(); }
    static void recordMiss(GVPersistentCache& cache, const pf::String& key, uint64_t insertsSeenAtStart)
    {
        cache.unknownKeysAddObject(key, insertsSeenAtStart, UnknownKeys::hashOf(key));
    }
    // Lowers the connection's limit of parameters per statement, so that a few hundred ids exceed it.
    static void limitParameters(GVPersistentCache& cache, int limit)
    {
        // SQLite keeps this limit per connection, so it has to be set again after the cache is
        // reopened.
        sqlite3_limit(cache.m_database->databaseHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, limit);
    }
    // Enters after the encoding step, so a test can pass bytes that do not come from an encoder,
    // such as none. The scale is fixed at 1.0.
    static bool insertEncodedImage(GVPersistentCache& cache, const pf::Data& encoded, const pf::BitmapImage& image,
        const pf::String& key, const pf::String& type)
    {
        return cache.insertEncodedImage(encoded, image, key, type, 1.0);
    }
};

namespace {

constexpr double day = 86400;

// Direct access to a cache file while no cache has it open (the cache holds its file exclusively).
class RawFile {
public:
    // sqlite3_open creates a missing file, which lets makeVersionOneFile start from nothing.
    explicit RawFile(const std::string& path) { sqlite3_open(path.c_str(), &m_database); }
    // Closing gives the file free for the cache again, which is why tests put a RawFile in a block
    // of its own before they reopen.
    ~RawFile() { sqlite3_close(m_database); }
    void run(const std::string& sql)
    {
        char* message = nullptr;
        // A failed ASSERT leaves just this helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(sqlite3_exec(m_database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
    }
    // The first column of the first row as text ("" for NULL or no row).
    std::string text(const std::string& sql)
    {
        // Null until a statement is prepared. If preparing fails it stays null, and
        // sqlite3_finalize accepts that as nothing to do.
        sqlite3_stmt* statement = nullptr;
        std::string answer;
        // The order of the conditions matters: a column may be read only after a step has
        // delivered a row, and its null has to be caught before a string is built from it. A query
        // that fails to prepare also answers "".
        if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The text belongs to the statement, so it must have been copied into answer before this.
        sqlite3_finalize(statement);
        return answer;
    }
    // Stores the figures as given, without comparing them with the bytes, so that a test can plant
    // rows the cache itself would not write. The scale column is left null.
    void insertRow(const std::string& key, const std::string& type, int64_t width, int64_t height, int64_t bpc,
        int64_t bpp, int64_t bpr, const std::string& bytes)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_database,
                      "insert into items (key, accessDate, width, height, bpc, bpp, bpr, mimeType, resourceSize, "
                      "resourceData) values (?, 0, ?, ?, ?, ?, ?, ?, ?, ?)",
                      -1, &statement, nullptr),
            SQLITE_OK);
        // Parameters count from 1, and the access date is a literal 0 without a parameter, so the
        // key is 1 and the width 2. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, width);
        sqlite3_bind_int64(statement, 3, height);
        sqlite3_bind_int64(statement, 4, bpc);
        sqlite3_bind_int64(statement, 5, bpp);
        sqlite3_bind_int64(statement, 6, bpr);
        sqlite3_bind_text(statement, 7, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 8, static_cast<int64_t>(bytes.size()));
        sqlite3_bind_blob(statement, 9, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

private:
    sqlite3* m_database { nullptr };
};

// Pixels read back from such an image compare as 0xAARRGGBB: opaque red is 0xFFFF0000.
std::shared_ptr<pf::BitmapImage> solidImage(int64_t width, int64_t height, pf::Color color)
{
    auto context = pf::BitmapContext::create(width, height, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
    context->context().setFillColor(color);
    context->context().fillRect(pf::Rect(0, 0, static_cast<double>(width), static_cast<double>(height)));
    return context->makeImage();
}

// Sorted so that the expectations do not rest on the order in which allKeys returns rows. Capitals
// sort before small letters.
std::vector<pf::String> sortedKeys(GVPersistentCache& cache)
{
    std::vector<pf::String> keys = cache.allKeys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The tests care about the length; the repeated byte makes two results of equal length compare
// equal.
pf::Data bytesOfLength(size_t length)
{
    return pf::Data(std::vector<uint8_t>(length, 0xAB));
}

class PersistentCacheTest : public ::testing::Test {
protected:
    // With the clock standing still, dates can be compared for equality, and timers come due when
    // a test advances it.
    void SetUp() override { pf::Clock::setVirtual(820000000); }
    void TearDown() override
    {
        // The order matters: the cache closes first, then the main queue runs dry while the
        // virtual clock still holds, and the real clock returns last, so that no work of this test
        // meets real time.
        cache.reset();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }

    std::string file(const char* name = "user@example.com") const { return container.root().utf8() + "/" + name; }
    // A maxSize of 0 means no maximum, and with it no maintenance timer.
    std::shared_ptr<GVPersistentCache> open(uint64_t maxSize = 0, const char* name = "user@example.com")
    {
        // The new cache is built before the assignment lets go of the old one. To open the same
        // file again, reset the member first, or the old cache still holds the file.
        cache = GVPersistentCache::initWithPath(pf::String(file(name)), maxSize);
        return cache;
    }
    // What a crash would leave on disk now: the file and its write-ahead log, copied while the cache has them open,
    // opened as a new cache under another name.
    std::shared_ptr<GVPersistentCache> openCrashImage()
    {
        // The "-shm" index is left out on purpose: SQLite rebuilds it from the log when the copy
        // is opened.
        for (const char* suffix : { "", "-wal" }) {
            std::filesystem::path from = file() + suffix;
            // copy_file throws if the target exists, so a test that takes several crash images
            // must delete the "crashed" files in between.
            if (std::filesystem::exists(from))
                std::filesystem::copy_file(from, file("crashed") + suffix);
        }
        // The member is not touched: the original stays open, and the caller owns the copy.
        return GVPersistentCache::initWithPath(pf::String(file("crashed")), 0);
    }
    // Closes the cache so that the file can be read directly.
    RawFile closeAndInspect(const char* name = "user@example.com")
    {
        // Closes the file provided the member is the last owner; a test that keeps another pointer
        // to the cache keeps it open.
        cache.reset();
        // The object is built directly in the caller's variable. It must not be copied, because
        // both copies would close the same connection.
        return RawFile(file(name));
    }
    // Writes the older layout: no scale column and no admin table, hence no version and no stored
    // size. The rows get access date 0 and blobs of zero bytes in the size given. Keys are pasted
    // into the SQL text and must not contain a quote.
    void makeVersionOneFile(const std::vector<std::pair<std::string, int64_t>>& rows)
    {
        RawFile raw(file());
        raw.run("create table items (pk integer primary key, key text, accessDate date, width integer, height integer, "
                "bpc integer, bpp integer, bpr integer, mimeType text, resourceSize integer, resourceData blob)");
        for (const auto& [key, size] : rows)
            raw.run("insert into items (key, accessDate, mimeType, resourceSize, resourceData) values ('" + key
                + "', 0, 'text/plain', " + std::to_string(size) + ", zeroblob(" + std::to_string(size) + "))");
    }

    // Declared before the cache and therefore destroyed after it, so the folder outlives the open
    // file.
    testsupport::TemporaryContainer container;
    std::shared_ptr<GVPersistentCache> cache;
};

TEST_F(PersistentCacheTest, ANewFileGetsBothTablesTheIndexAndVersionTwo)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(cache->hasDatabase());
    EXPECT_EQ(cache->version(), 2);
    EXPECT_EQ(cache->cacheSize(), 0u);
    RawFile raw = closeAndInspect();
    EXPECT_EQ(raw.text("select count(*) from sqlite_master where name in ('items', 'admin', 'items_key_index')"), "3");
    // A new file gets a float column here, while an upgraded one gets an integer column, as the
    // next test shows.
    EXPECT_EQ(raw.text("select lower(type) from pragma_table_info('items') where name = 'scale'"), "float");
    EXPECT_EQ(raw.text("select intValue from admin where key = 'version' and domain = 'database'"), "2");
    EXPECT_EQ(raw.text("select count(*) from admin where key = 'lastAccessDate' and domain = 'database'"), "1");
    // Page size and journal mode are recorded in the file itself, so this other connection reports
    // what the cache chose.
    EXPECT_EQ(raw.text("pragma page_size"), "32768");
    EXPECT_EQ(raw.text("pragma journal_mode"), "wal");
}

TEST_F(PersistentCacheTest, AVersionOneFileIsUpgradedWithAnIntegerScaleColumn)
{
    makeVersionOneFile({ { "old", 10 } });
    ASSERT_TRUE(open());
    EXPECT_EQ(cache->version(), 2);
    EXPECT_EQ(cache->dataForKey("old"), pf::Data(std::vector<uint8_t>(10, 0)));
    auto metadata = cache->metadataForKey("old");
    ASSERT_TRUE(metadata);
    // Rows from before the column existed are given the scale of the main screen, which is 2 here,
    // as the count at the end confirms.
    EXPECT_EQ((*metadata)["scale"], pf::Value(static_cast<int64_t>(pf::Screen::mainScreen()->scale())));
    RawFile raw = closeAndInspect();
    EXPECT_EQ(raw.text("select lower(type) from pragma_table_info('items') where name = 'scale'"), "integer");
    EXPECT_EQ(raw.text("select count(*) from items where scale = 2"), "1");
}

TEST_F(PersistentCacheTest, ACorruptFileIsReplacedByAWorkingOne)
{
    {
        // An SQLite file begins with a fixed header string. These bytes do not, so SQLite refuses
        // the file and the cache has to start a new one in its place.
        std::string garbage(70000, '\x5A');
        FILE* out = fopen(file().c_str(), "wb");
        fwrite(garbage.data(), 1, garbage.size(), out);
        fclose(out);
    }
    ASSERT_TRUE(open());
    EXPECT_TRUE(cache->hasDatabase());
    EXPECT_EQ(cache->version(), 2);
    cache->insertData(pf::Data::fromBytes("fresh"), "k", "text/plain");
    EXPECT_EQ(cache->dataForKey("k"), pf::Data::fromBytes("fresh"));
}

TEST_F(PersistentCacheTest, TheRemoveFilesDefaultStartsFromAnEmptyFileOnce)
{
    ASSERT_TRUE(open());
    cache->insertData(pf::Data::fromBytes("kept"), "k", "text/plain");
    cache.reset();

    // Set while no cache is open, because it takes effect when the file is opened.
    pf::UserDefaults::standard()->setBool(true, kRemoveImageCacheFiles);
    ASSERT_TRUE(open());
    EXPECT_FALSE(cache->hasItemForKey("k"));
    // The opening clears the default again. If it stayed set, the third opening below would find
    // an empty file too.
    EXPECT_FALSE(pf::UserDefaults::standard()->boolForKey(kRemoveImageCacheFiles));
    cache->insertData(pf::Data::fromBytes("again"), "k", "text/plain");
    cache.reset();

    ASSERT_TRUE(open());
    EXPECT_TRUE(cache->hasItemForKey("k"));
}

TEST_F(PersistentCacheTest, BytesRoundTripAndMissesAreRemembered)
{
    ASSERT_TRUE(open());
    // A null result, and the key is now among the remembered misses, which the insert below has to
    // undo.
    EXPECT_TRUE(cache->dataForKey("k").isNull());
    EXPECT_FALSE(cache->hasItemForKey("k"));
    cache->insertData(pf::Data::fromBytes("value"), "k", "text/plain");
    // The insert makes the key visible at once, although its miss was remembered.
    EXPECT_EQ(cache->dataForKey("k"), pf::Data::fromBytes("value"));
    EXPECT_TRUE(cache->hasItemForKey("k"));
    EXPECT_EQ(cache->resourceSizeForKey("k"), 5);
    EXPECT_EQ(cache->cacheSize(), 5u);
    // An absent key answers with the largest value and a null key with 0, so the two can be told
    // apart.
    EXPECT_EQ(cache->resourceSizeForKey("absent"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(cache->resourceSizeForKey(pf::String()), 0);
    EXPECT_TRUE(cache->dataForKey(pf::String()).isNull());
    // Null data is refused with an exception and stores no row, as the single key below shows.
    // Empty data is a different case and is accepted by insertData.
    EXPECT_THROW(cache->insertData(pf::Data(), "null", "text/plain"), pf::Exception);
    ASSERT_EQ(sortedKeys(*cache).size(), 1u);
    EXPECT_EQ(sortedKeys(*cache).front(), pf::String("k"));
}

TEST_F(PersistentCacheTest, ATypedReadOfAnotherTypeHidesTheKeyUntilItsNextInsert)
{
    ASSERT_TRUE(open());
    cache->insertData(pf::Data::fromBytes("v"), "k", "text/plain");
    // The miss is remembered for the key alone, without the type asked for. The row is still in
    // the table, but the untyped read and hasItemForKey below are answered from the remembered
    // miss.
    EXPECT_TRUE(cache->dataForKey("k", "application/json").isNull());
    EXPECT_TRUE(cache->dataForKey("k").isNull());
    EXPECT_FALSE(cache->hasItemForKey("k"));
    // Inserting takes the key out of the remembered misses, so the next read reaches the table
    // again.
    cache->insertData(pf::Data::fromBytes("w"), "k", "application/json");
    EXPECT_EQ(cache->dataForKey("k", "application/json"), pf::Data::fromBytes("w"));
}

TEST_F(PersistentCacheTest, AMissIsNotRememberedWhenAnInsertRanDuringItsQuery)
{
    ASSERT_TRUE(open());
    // The query of a read starts, finds no row, and an insert of the key completes before the miss is recorded.
    uint64_t insertsAtQueryStart = GVPersistentCacheTesting::insertCount(*cache);
    cache->insertData(pf::Data::fromBytes("raced"), "k", "text/plain");
    // The count was taken before the insert and is out of date now, so the miss is dropped. Had it
    // been kept, the stored row would stay hidden until the next insert of the key.
    GVPersistentCacheTesting::recordMiss(*cache, "k", insertsAtQueryStart);
    EXPECT_EQ(cache->dataForKey("k"), pf::Data::fromBytes("raced"));

    // With no insert in between the miss is kept and answered without a query.
    uint64_t inserts = GVPersistentCacheTesting::insertCount(*cache);
    GVPersistentCacheTesting::recordMiss(*cache, "other", inserts);
    EXPECT_FALSE(cache->hasItemForKey("other"));
}

// A pixel takes two bytes, and a row is rounded up to a multiple of 16: width 3 needs 6 bytes and
// gets 16, width 8 needs exactly 16, and width 9 needs 18 and gets 32.
struct RawWidthCase {
    int64_t width;
    int64_t bytesPerRow;
};

TEST_F(PersistentCacheTest, RawImagesPadTheirRowsToSixteenBytes)
{
    ASSERT_TRUE(open());
    for (RawWidthCase c : { RawWidthCase { 3, 16 }, RawWidthCase { 8, 16 }, RawWidthCase { 9, 32 } }) {
        pf::String key = pf::String("raw-") + pf::String::number(c.width);
        EXPECT_EQ(GVPersistentCache::rawBytesPerRow(c.width), c.bytesPerRow);
        ASSERT_TRUE(cache->insertCGImage(solidImage(c.width, 2, pf::Color::rgb(1, 0, 0, 1)), key));
        // Two rows, padding included: for width 9 that is 2 * 32 = 64 bytes.
        EXPECT_EQ(cache->resourceSizeForKey(key), 2 * c.bytesPerRow) << "width " << c.width;
        int64_t size = 0;
        auto image = cache->copyCGImageForKey(key, &size);
        ASSERT_TRUE(image) << "width " << c.width;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), 2);
        EXPECT_EQ(size, 2 * c.bytesPerRow);
        // The last pixel of the last row: a reader using a different row length from the writer
        // would look for it in the wrong place.
        EXPECT_EQ(image->pixel(c.width - 1, 1), 0xFFFF0000u);
    }
    pf::Array rows = cache->itemsForMimeType("image/argb1555");
    ASSERT_EQ(rows.size(), 3u);
    // The third row is the image of width 9. Its "bpp" counts bytes per pixel, not bits: two bytes
    // hold three components of five bits and the alpha.
    EXPECT_EQ(rows[2].dictionaryValue()["bpr"], pf::Value(32));
    EXPECT_EQ(rows[2].dictionaryValue()["bpc"], pf::Value(5));
    EXPECT_EQ(rows[2].dictionaryValue()["bpp"], pf::Value(2));
}

TEST_F(PersistentCacheTest, RawPixelsKeepFiveBitsPerComponent)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(cache->insertCGImage(solidImage(4, 4, pf::Color::rgb(0.5, 0.25, 1, 1)), "colour", "image/tiff"));
    auto image = cache->copyCGImageForKey("colour");
    ASSERT_TRUE(image);
    uint32_t pixel = image->pixel(1, 1);
    // Five bits give 32 levels about 8.2 apart on the scale to 255. 0.5 falls between levels 15
    // and 16, which read back as about 123 and 132, both within 8 of 128. Full blue is level 31
    // and comes back as exactly 255.
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 8);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 64, 8);
    EXPECT_EQ(pixel & 0xFF, 0xFFu);
    // Stored raw: the type and the scale given are not kept.
    auto metadata = cache->metadataForKey("colour");
    ASSERT_TRUE(metadata);
    // The image was inserted as "image/tiff", yet the row names the raw format, and its scale is
    // null.
    EXPECT_EQ((*metadata)["mimeType"], pf::Value("image/argb1555"));
    EXPECT_TRUE((*metadata)["scale"].isNull());
}

TEST_F(PersistentCacheTest, EncodedImagesKeepTheirScale)
{
    ASSERT_TRUE(open());
    auto source = solidImage(6, 5, pf::Color::rgb(0, 0, 1, 1));
    ASSERT_TRUE(cache->insertCGImage(source, "png", "image/png", 2.0, {}));
    // This overload takes options but no scale, and the image reads back with a scale of 1.
    ASSERT_TRUE(cache->insertCGImage(
        source, "jpeg", "image/jpeg", { { kGVPersistentCacheCompressionQuality, pf::Value(0.8) } }));
    float scale = 0;
    int64_t size = 0;
    auto png = cache->copyCGImageForKey("png", &size, &scale);
    ASSERT_TRUE(png);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_EQ(size, cache->resourceSizeForKey("png"));
    // PNG is lossless, so the exact pixel can be expected. For the JPEG below just the width is
    // checked.
    EXPECT_EQ(png->pixel(5, 4), 0xFF0000FFu);
    auto jpeg = cache->copyCGImageForKey("jpeg", nullptr, &scale);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(jpeg->width(), 6);
    EXPECT_EQ(cache->largestImageKeyWithRootKey("pn"), pf::String("png"));
    // A missing image is an error of the caller and throws, unlike an encoding without bytes,
    // which returns false.
    EXPECT_THROW(cache->insertCGImage(nullptr, "none"), pf::Exception);
}

TEST_F(PersistentCacheTest, AnEncoderGivingNoBytesStoresNothing)
{
    ASSERT_TRUE(open());
    auto source = solidImage(2, 2, pf::Color::rgb(0, 1, 0, 1));
    // insertData does store empty data; for an image, no bytes mean that encoding failed, so
    // neither a row nor a size may appear.
    EXPECT_FALSE(
        GVPersistentCacheTesting::insertEncodedImage(*cache, pf::Data::empty(), *source, "empty", "image/png"));
    EXPECT_FALSE(cache->hasItemForKey("empty"));
    EXPECT_TRUE(sortedKeys(*cache).empty());
    EXPECT_EQ(cache->cacheSize(), 0u);
}

struct BlobCase {
    // Names the case in failure messages and serves as the row's key in the test that goes through
    // a file, so the names must differ.
    const char* what;
    int64_t width, height, bpc, bpp, bpr;
    size_t blobLength;
    bool decodes;
};

std::ostream& operator<<(std::ostream& out, const BlobCase& c)
{
    return out << c.what;
}

// The first case is the sound one: 2 rows of 16 bytes are 32, and 4 pixels of 2 bytes fit in a
// row. The failing cases each depart from it in one figure. In the last two the product of rows
// and row length overflows: (2^60 - 1) * 16 would wrap to -16 and (2^63 - 1) * 2 to -2, both below
// 32, so a plain comparison with the blob's length would let them through.
const BlobCase blobCases[] = {
    { "a whole 4 x 2 image", 4, 2, 5, 2, 16, 32, true },
    { "a longer blob than needed", 4, 2, 5, 2, 16, 40, true },
    { "a blob one byte short", 4, 2, 5, 2, 16, 31, false },
    { "zero width", 0, 2, 5, 2, 16, 32, false },
    { "zero height", 4, 0, 5, 2, 16, 32, false },
    { "negative height", 4, -2, 5, 2, 16, 32, false },
    { "eight bits per component", 4, 2, 8, 2, 16, 32, false },
    { "four bytes per pixel", 4, 2, 5, 4, 16, 32, false },
    { "rows shorter than the width", 9, 2, 5, 2, 16, 32, false },
    { "a height whose rows overflow", 4, std::numeric_limits<int64_t>::max() / 8, 5, 2, 16, 32, false },
    { "rows too long to count", 4, 2, 5, 2, std::numeric_limits<int64_t>::max(), 32, false },
};

// Needs no file: imageFromRow is static and takes the columns of a row as arguments.
TEST(PersistentCacheRows, RawBlobsDecodeOnlyWhenTheyHoldTheirWholeImage)
{
    for (const BlobCase& c : blobCases) {
        pf::Data blob(std::vector<uint8_t>(c.blobLength, 0x1F));
        auto image = GVPersistentCache::imageFromRow(c.width, c.height, c.bpc, c.bpp, c.bpr, "image/argb1555", blob);
        EXPECT_EQ(static_cast<bool>(image), c.decodes) << c;
    }
    // The figures are those of the sound case, so it is the unknown type alone that makes this
    // fail.
    EXPECT_FALSE(GVPersistentCache::imageFromRow(4, 2, 5, 2, 16, "image/unknown", pf::Data(std::vector<uint8_t>(32))));
    // For an encoded type the figures may be 0; here it is the bytes that cannot be decoded.
    EXPECT_FALSE(GVPersistentCache::imageFromRow(0, 0, 0, 0, 0, "image/png", pf::Data::fromBytes("not a png")));
}

TEST_F(PersistentCacheTest, RowsWithFiguresThatDoNotFitTheirBlobAreMisses)
{
    ASSERT_TRUE(open());
    // Opened once just to have the tables created, then closed so that the rows can be planted
    // directly.
    cache.reset();
    {
        RawFile raw(file());
        for (const BlobCase& c : blobCases)
            raw.insertRow(
                c.what, "image/argb1555", c.width, c.height, c.bpc, c.bpp, c.bpr, std::string(c.blobLength, '\x1F'));
    }
    ASSERT_TRUE(open());
    for (const BlobCase& c : blobCases)
        EXPECT_EQ(static_cast<bool>(cache->copyCGImageForKey(c.what)), c.decodes) << c;
}

TEST_F(PersistentCacheTest, DeletingAKeyTakesAllItsRowsAndTheirSizes)
{
    ASSERT_TRUE(open());
    // Two racing writes of one key both insert.
    cache->insertData(bytesOfLength(100), "k", "text/plain");
    cache->insertData(bytesOfLength(50), "k", "text/plain");
    cache->insertData(bytesOfLength(7), "other", "text/plain");
    // An insert adds a row and does not replace one: 100 + 50 + 7 = 157. The delete then subtracts
    // both rows of the key and leaves 7.
    EXPECT_EQ(cache->cacheSize(), 157u);
    cache->deleteItemForKey("k");
    EXPECT_FALSE(cache->hasItemForKey("k"));
    EXPECT_EQ(cache->cacheSize(), 7u);
}

TEST_F(PersistentCacheTest, AKeyWhoseFirstRowRecordsNoSizeStays)
{
    ASSERT_TRUE(open());
    cache->insertData(pf::Data::empty(), "empty", "text/plain");
    // deleteItemForKey goes by the recorded size: the first row says 0, and the key is left in
    // place. A delete by pattern or prefix does take such rows.
    cache->deleteItemForKey("empty");
    EXPECT_TRUE(cache->hasItemForKey("empty"));
}

TEST_F(PersistentCacheTest, AnUnderstatedSizeNeverWrapsBelowZero)
{
    // An old file has no size row: its running size starts at 0 whatever its rows hold.
    makeVersionOneFile({ { "a", 100 }, { "b", 100 } });
    ASSERT_TRUE(open());
    EXPECT_EQ(cache->cacheSize(), 0u);
    // Taking 100 from an unsigned 0 would give a number just below 2^64; the running size stops at
    // 0 instead.
    cache->deleteItemForKey("a");
    EXPECT_EQ(cache->cacheSize(), 0u);
    cache->deleteItemsWithKeyLike("b");
    EXPECT_EQ(cache->cacheSize(), 0u);
    EXPECT_TRUE(sortedKeys(*cache).empty());
}

TEST_F(PersistentCacheTest, TheDayOldTrimOfAnUnderstatedSizeStopsAtOnce)
{
    // The three rows are old enough to go, so nothing but the check of the size can end the trim
    // early.
    makeVersionOneFile({ { "a", 100 }, { "b", 100 }, { "c", 100 } });
    ASSERT_TRUE(open(50));
    // The running size reads 0, already below the maximum: one old row goes and the trim ends, where a wrapped
    // subtraction would take every day-old row.
    cache->LRUCleanupForMimeType(pf::String());
    std::vector<pf::String> keys = sortedKeys(*cache);
    EXPECT_EQ(keys, (std::vector<pf::String> { "b", "c" }));
    EXPECT_EQ(cache->cacheSize(), 0u);
}

TEST_F(PersistentCacheTest, TheTrimTakesDayOldRowsInTableOrderUntilBelowTheMaximum)
{
    // Four rows of 100 bytes already exceed 350, so the age of the rows is what holds the first
    // trim back.
    ASSERT_TRUE(open(350));
    for (const char* key : { "a", "b", "c", "e" })
        cache->insertData(bytesOfLength(100), key, "text/plain");
    pf::Clock::advance(day + 1);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(sortedKeys(*cache).size(), 4u) << "the timer trimmed before anything was over a day old";
    // b is read, d is new: neither is a day old once the access dates are refreshed.
    EXPECT_FALSE(cache->dataForKey("b").isNull());
    cache->insertData(bytesOfLength(100), "d", "text/plain");
    EXPECT_EQ(cache->cacheSize(), 500u);

    // The dates of rows read since the last run must be written before the trim looks at them. In
    // the other order b would still look a day old: the trim would take a and b, reach 300 and
    // keep c.
    cache->updateCaches();
    // a (500 -> 400) and c (400 -> 300, below 350) go; e, although a day old, stays.
    EXPECT_EQ(sortedKeys(*cache), (std::vector<pf::String> { "b", "d", "e" }));
    EXPECT_EQ(cache->cacheSize(), 300u);
    // The trim must also update the size stored in the file, not just the one in memory.
    RawFile raw = closeAndInspect();
    EXPECT_EQ(raw.text("select intValue from admin where key = 'cacheSize' and domain = 'statistics'"), "300");
}

TEST_F(PersistentCacheTest, TheTimerRefreshesTheAccessDatesOfReadRows)
{
    // A maximum is needed for the timer to run at all. This one is far above the 20 bytes stored,
    // so nothing is trimmed.
    ASSERT_TRUE(open(1000000));
    cache->insertData(bytesOfLength(10), "read", "text/plain");
    cache->insertData(bytesOfLength(10), "unread", "text/plain");
    pf::Date inserted = pf::Date::now();
    // Puts the read later than the insert; without it a refreshed date could equal the old one.
    pf::Clock::advance(60);
    EXPECT_FALSE(cache->dataForKey("read").isNull());
    // Long enough for the timer to come due; the queue then has to be run for its work to happen.
    pf::Clock::advance(300);
    pf::testing::runMainUntilIdle();
    EXPECT_GT((*cache->metadataForKey("read"))["accessDate"].dateValue(), inserted);
    EXPECT_EQ((*cache->metadataForKey("unread"))["accessDate"].dateValue(), inserted);
}

TEST_F(PersistentCacheTest, WithoutAMaximumNoTimerRuns)
{
    ASSERT_TRUE(open(0));
    cache->insertData(bytesOfLength(10), "read", "text/plain");
    pf::Date inserted = pf::Date::now();
    EXPECT_FALSE(cache->dataForKey("read").isNull());
    // Both the timer's interval and the day after which rows may be trimmed have passed, and still
    // the access date is not rewritten.
    pf::Clock::advance(2 * day);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ((*cache->metadataForKey("read"))["accessDate"].dateValue(), inserted);
    // Without a maximum a direct call removes nothing either, although the row is two days old.
    cache->updateCaches();
    EXPECT_EQ(sortedKeys(*cache).size(), 1u);
}

TEST_F(PersistentCacheTest, LongIdListsGoOutInChunks)
{
    ASSERT_TRUE(open());
    // The first opening creates the tables; the rows are then written directly, which is much
    // quicker than 300 inserts through the cache.
    cache.reset();
    constexpr int rowCount = 300;
    {
        RawFile raw(file());
        raw.run("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rowCount)
            + ") insert into items (key, accessDate, mimeType, resourceSize, resourceData) select 'k' || i, 0, "
              "'text/plain', 1, x'00' from n");
    }
    ASSERT_TRUE(open());
    // 300 row ids against 100 parameters per statement: in a single statement SQLite would reject
    // the list, so it takes at least three.
    GVPersistentCacheTesting::limitParameters(*cache, 100);
    // Each read marks its row for a new access date, which builds the long list that updateCaches
    // has to write.
    for (int index = 1; index <= rowCount; ++index)
        ASSERT_FALSE(cache->dataForKey(pf::String("k") + pf::String::number(index)).isNull());
    pf::Clock::advance(10);
    cache->updateCaches();
    // Rows from the beginning, the middle and the end, so that a chunk left out would show.
    for (const char* key : { "k1", "k150", "k300" }) {
        auto metadata = cache->metadataForKey(key);
        ASSERT_TRUE(metadata);
        // The date is that of the write in updateCaches, not of the read, which happened ten
        // seconds earlier.
        EXPECT_EQ((*metadata)["accessDate"].dateValue(), pf::Date::now()) << key;
    }

    // A delete that matches 300 rows has to work under the same limit.
    cache->deleteItemsWithKeyLike("k%");
    EXPECT_TRUE(sortedKeys(*cache).empty());
}

TEST_F(PersistentCacheTest, RootKeyLookupsMatchTheTextItselfCaseSensitively)
{
    ASSERT_TRUE(open());
    auto wide = solidImage(40, 1, pf::Color::rgb(0, 0, 0, 1));
    auto narrow = solidImage(10, 1, pf::Color::rgb(0, 0, 0, 1));
    // "_" and "%" are LIKE wildcards and common in escaped URL keys.
    ASSERT_TRUE(cache->insertCGImage(wide, "http%3A%2F%2FhostXa-{40}", "image/png"));
    ASSERT_TRUE(cache->insertCGImage(wide, "HTTP%3A%2F%2FHOST_A-{40}", "image/png"));
    ASSERT_TRUE(cache->insertCGImage(narrow, "http%3A%2F%2Fhost_a-{10}", "image/png"));
    // As a LIKE pattern, "host_a" would also match hostXa through the wildcard and HOST_A through
    // its disregard of case. Both hold images 40 wide and would win over this one of 10.
    EXPECT_EQ(cache->largestImageKeyWithRootKey("host_a"), pf::String("http%3A%2F%2Fhost_a-{10}"));
    EXPECT_TRUE(cache->largestImageKeyWithRootKey("nothing").isNull());

    // The same holds for a prefix: hostXa would match the underscore, and the "%" signs of the
    // escapes would match anything.
    cache->deleteItemsWithKeyPrefix("http%3A%2F%2Fhost_");
    EXPECT_EQ(sortedKeys(*cache), (std::vector<pf::String> { "HTTP%3A%2F%2FHOST_A-{40}", "http%3A%2F%2FhostXa-{40}" }));
}

TEST_F(PersistentCacheTest, PatternDeletesStayPatterns)
{
    ASSERT_TRUE(open());
    for (const char* key : { "a1", "ab", "ba", "xyz" })
        cache->insertData(bytesOfLength(10), key, "text/plain");
    // An empty pattern deletes nothing.
    cache->deleteItemsWithKeyLike("");
    EXPECT_EQ(sortedKeys(*cache).size(), 4u);
    // Each entry deletes by itself: a1 and ab match "a_", and xyz matches "%z", though no key
    // matches both. In "ba" nothing follows the a for the underscore to match, so it stays. Three
    // rows of 10 bytes leave 10 of 40.
    cache->deleteItemsWithAllKeysContaining({ "a_", "%z" });
    EXPECT_EQ(sortedKeys(*cache), (std::vector<pf::String> { "ba" }));
    EXPECT_EQ(cache->cacheSize(), 10u);
}

TEST_F(PersistentCacheTest, TypeDeletesLeaveTheRunningSizeAndClearZeroesIt)
{
    ASSERT_TRUE(open());
    cache->insertData(bytesOfLength(10), "t", "text/plain");
    cache->insertData(bytesOfLength(20), "j", "application/json");
    cache->deleteItemsForMimeType("text/");
    EXPECT_EQ(sortedKeys(*cache), (std::vector<pf::String> { "j" }));
    // Still 10 + 20, although the row of 10 bytes is gone: a delete by type does not subtract.
    EXPECT_EQ(cache->cacheSize(), 30u);

    // Replacing subtracts the old 20 bytes and adds the new 5: 30 - 20 + 5 = 15. The 10 left over
    // from the delete by type stay in the size until clear sets it to 0.
    cache->replaceDataForKey("j", bytesOfLength(5), "application/json");
    EXPECT_EQ(cache->dataForKey("j"), bytesOfLength(5));
    EXPECT_EQ(cache->cacheSize(), 15u);

    cache->clear();
    EXPECT_EQ(cache->cacheSize(), 0u);
    EXPECT_TRUE(sortedKeys(*cache).empty());
    RawFile raw = closeAndInspect();
    EXPECT_EQ(raw.text("select intValue from admin where key = 'cacheSize' and domain = 'statistics'"), "0");
}

TEST_F(PersistentCacheTest, TheRunningSizeOutlivesTheProcess)
{
    ASSERT_TRUE(open());
    cache->insertData(bytesOfLength(42), "k", "text/plain");
    cache.reset();
    ASSERT_TRUE(open());
    EXPECT_EQ(cache->cacheSize(), 42u);
    // True on a working database; a cache without one answers false, as the last test shows.
    EXPECT_TRUE(cache->enableCaseSensitiveLike());
}

// Steps to run on a new empty cache, and the size that both the live cache and its crash image
// must then report.
struct CrashCase {
    const char* what;
    std::function<void(GVPersistentCache&)> steps;
    uint64_t size;
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c)
{
    return out << "after " << c.what;
}

// A crash loses none of the sizes counted.
TEST_F(PersistentCacheTest, TheRunningSizeSurvivesACrash)
{
    const CrashCase cases[] = {
        { "inserts alone",
            [](GVPersistentCache& cache) {
                // 10 + 20 + 30 = 60, with no maintenance run or close in between to write the
                // size.
                for (size_t length : { 10, 20, 30 })
                    cache.insertData(bytesOfLength(length), pf::String::number(length), "text/plain");
            },
            60 },
        // The delete of the newest row lowers the largest row id, which the next insert takes again. (The
        // maintenance run writes the size row first, counting the rows deleted after it.)
        { "a delete of the newest row and an insert taking its id",
            [](GVPersistentCache& cache) {
                cache.insertData(bytesOfLength(10), "a", "text/plain");
                cache.insertData(bytesOfLength(20), "b", "text/plain");
                cache.updateCaches();
                // 30 - 20 + 5 = 15. A recount that looked just for row ids above the last one
                // counted would pass over "c", since it takes the id that "b" had.
                cache.deleteItemForKey("b");
                cache.insertData(bytesOfLength(5), "c", "text/plain");
            },
            15 },
        { "a pattern delete of rows that record no size",
            [](GVPersistentCache& cache) {
                cache.insertData(bytesOfLength(10), "a", "text/plain");
                cache.insertData(pf::Data::empty(), "empty1", "text/plain");
                cache.insertData(pf::Data::empty(), "empty2", "text/plain");
                cache.updateCaches();
                // The two rows removed contribute nothing to the size: 10 + 0 + 0 + 7 = 17.
                cache.deleteItemsWithKeyPrefix("empty");
                cache.insertData(bytesOfLength(7), "d", "text/plain");
            },
            17 },
        // A type delete leaves the running size as it was, crash or no crash.
        { "a type delete",
            [](GVPersistentCache& cache) {
                cache.insertData(bytesOfLength(10), "t", "text/plain");
                cache.insertData(bytesOfLength(20), "j", "application/json");
                cache.updateCaches();
                cache.insertData(bytesOfLength(5), "t2", "text/plain");
                // The size is 35 before and after this delete, and the last insert makes it 40,
                // although the rows left hold just 25 bytes.
                cache.deleteItemsForMimeType("text/");
                cache.insertData(bytesOfLength(5), "k", "application/json");
            },
            40 },
        { "a clear",
            [](GVPersistentCache& cache) {
                cache.insertData(bytesOfLength(10), "a", "text/plain");
                cache.updateCaches();
                // Clearing must reach the stored size as well: a crash image that still had the
                // old 10 would report 13 instead of 3.
                cache.clear();
                cache.insertData(bytesOfLength(3), "b", "text/plain");
            },
            3 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(open());
        c.steps(*cache);
        EXPECT_EQ(cache->cacheSize(), c.size) << c;
        // Taken while the cache is still open, so nothing that happens at closing can have helped.
        auto crashed = openCrashImage();
        ASSERT_TRUE(crashed && crashed->hasDatabase()) << c;
        EXPECT_EQ(crashed->cacheSize(), c.size) << c;
        // Both caches must be closed before the files go; the next case needs an empty start, and
        // copy_file does not overwrite an earlier image.
        crashed.reset();
        cache.reset();
        for (const char* name : { "user@example.com", "crashed" }) {
            // A file that does not exist is no error for remove, so files missing after a clean
            // close need no check.
            for (const char* suffix : { "", "-wal", "-shm" })
                std::filesystem::remove(file(name) + suffix);
        }
    }
}

TEST_F(PersistentCacheTest, AFileWithoutTheLastRowCountedKeepsItsStoredSize)
{
    ASSERT_TRUE(open());
    cache->insertData(bytesOfLength(10), "a", "text/plain");
    cache->insertData(bytesOfLength(20), "b", "text/plain");
    cache.reset();
    {
        // As an older version leaves its file: a size written with every insert (here an understated one, as after
        // a type delete) and no record of the last row it counts.
        RawFile raw(file());
        // Matches nothing in a file that has no such row, which is no error in SQL.
        raw.run("delete from admin where key = 'cacheSizeLastRow'");
        raw.run("update admin set intValue = 12 where key = 'cacheSize' and domain = 'statistics'");
    }
    ASSERT_TRUE(open());
    // The rows hold 30 bytes, but without the record the stored 12 is taken as it stands, not
    // recounted.
    EXPECT_EQ(cache->cacheSize(), 12u);
    cache->insertData(bytesOfLength(5), "c", "text/plain");
    auto crashed = openCrashImage();
    ASSERT_TRUE(crashed);
    // The insert adds to the stored figure, 12 + 5 = 17, and the sum is in the file before the
    // cache is closed.
    EXPECT_EQ(crashed->cacheSize(), 17u);
    crashed.reset();
    RawFile raw = closeAndInspect();
    EXPECT_EQ(raw.text("select intValue from admin where key = 'cacheSize' and domain = 'statistics'"), "17");
    EXPECT_EQ(raw.text("select count(*) from admin where key = 'cacheSizeLastRow'"), "0");
}

// What a reader of the file finds in its "cacheSize" row while the cache has it open: the true size after every
// insert and delete, and no other size record.
TEST_F(PersistentCacheTest, TheSizeRowHoldsTheTrueSizeAfterEveryInsertAndDelete)
{
    struct Step {
        const char* what;
        std::function<void(GVPersistentCache&)> change;
        const char* size;
    };
    // The steps build on one another in a single cache. The image is 3 x 2: two rows padded to 16
    // bytes make 32, so 10 + 32 = 42. Then 42 + 20 = 62, 62 - 10 = 52, and "r%" takes the key
    // "raw" with its 32, leaving 20.
    const Step steps[] = {
        { "an insert", [](GVPersistentCache& cache) { cache.insertData(bytesOfLength(10), "a", "text/plain"); }, "10" },
        { "an image insert",
            [](GVPersistentCache& cache) { cache.insertCGImage(solidImage(3, 2, pf::Color::rgb(1, 0, 0, 1)), "raw"); },
            "42" },
        { "another insert", [](GVPersistentCache& cache) { cache.insertData(bytesOfLength(20), "b", "text/plain"); },
            "62" },
        { "a delete", [](GVPersistentCache& cache) { cache.deleteItemForKey("a"); }, "52" },
        { "a pattern delete", [](GVPersistentCache& cache) { cache.deleteItemsWithKeyLike("r%"); }, "20" },
        { "a clear", [](GVPersistentCache& cache) { cache.clear(); }, "0" },
    };
    ASSERT_TRUE(open());
    for (const auto& step : steps) {
        step.change(*cache);
        auto crashed = openCrashImage();
        crashed.reset(); // only to have the write-ahead log copied beside the file
        // Reads the copy, not the cache's own file, which stays open and locked throughout the
        // loop.
        RawFile raw(file("crashed"));
        EXPECT_EQ(raw.text("select intValue from admin where key = 'cacheSize' and domain = 'statistics'"), step.size)
            << "after " << step.what;
        EXPECT_EQ(raw.text("select count(*) from admin where key = 'cacheSizeLastRow'"), "0") << "after " << step.what;
        // Makes room for the next step's copy.
        for (const char* suffix : { "", "-wal", "-shm" })
            std::filesystem::remove(file("crashed") + suffix);
    }
}

// A file written by the version that kept the largest row id it counted beside the size: recounted once at open,
// and the record goes.
TEST_F(PersistentCacheTest, AFileRecordingTheLastRowCountedIsRecountedOnceAndLosesTheRecord)
{
    ASSERT_TRUE(open());
    for (size_t length : { 10, 20, 30 })
        cache->insertData(bytesOfLength(length), pf::String::number(length), "text/plain");
    cache.reset();
    {
        RawFile raw(file());
        // The size as written when only the first row existed.
        raw.run("update admin set intValue = 10 where key = 'cacheSize' and domain = 'statistics'");
        // Says that the stored 10 covers the rows up to id 1, so the rows of 20 and 30 bytes are
        // missing from it.
        raw.run("insert into admin (key, domain, intValue) values ('cacheSizeLastRow', 'statistics', 1)");
    }
    ASSERT_TRUE(open());
    // 10 + 20 + 30: the recount makes good the rows missing from the stored size.
    EXPECT_EQ(cache->cacheSize(), 60u);
    cache.reset();
    {
        RawFile raw(file());
        EXPECT_EQ(raw.text("select intValue from admin where key = 'cacheSize' and domain = 'statistics'"), "60");
        EXPECT_EQ(raw.text("select count(*) from admin where key = 'cacheSizeLastRow'"), "0");
        // Once the record is gone, the stored size stands as it is.
        raw.run("update admin set intValue = 7 where key = 'cacheSize' and domain = 'statistics'");
    }
    ASSERT_TRUE(open());
    // The rows still hold 60 bytes; without the record no recount takes place.
    EXPECT_EQ(cache->cacheSize(), 7u);
}

// The remembered misses against a plain set, through inserts and erases in a shuffled order: erasing moves later
// keys of a probe run back, and none may get lost on the way.
TEST(PersistentCacheUnknownKeys, AnswersAsAPlainSetDoesThroughInsertsAndErases)
{
    GVPersistentCacheTesting::UnknownKeys keys;
    std::unordered_set<pf::String> model;
    std::vector<pf::String> pool;
    for (int index = 0; index < 600; ++index)
        pool.push_back(pf::String("http%3A%2F%2Fexample.com%2F") + pf::String::number(index));
    // The empty string is a key like others here; a null string is not one, as the next test
    // shows.
    pool.push_back("");
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(23);
    for (int step = 0; step < 20000; ++step) {
        const pf::String& key = pool[random() % pool.size()];
        // Two steps in three insert, which keeps the set well filled and the probe runs long.
        // Inserting a key already present and erasing an absent one also happen, and must change
        // nothing.
        if (random() % 3) {
            keys.insert(key);
            model.insert(key);
        } else {
            keys.erase(key);
            model.erase(key);
        }
        if (step % 1000 == 999) {
            for (const pf::String& probe : pool)
                ASSERT_EQ(keys.contains(probe), model.count(probe) != 0) << probe.utf8() << " at step " << step;
        }
    }
    // The look-ups would not notice a key stored twice, but the size does.
    EXPECT_EQ(keys.size(), model.size());
    for (const pf::String& key : pool)
        keys.erase(key);
    EXPECT_EQ(keys.size(), 0u);
    for (const pf::String& key : pool)
        EXPECT_FALSE(keys.contains(key)) << key.utf8();
}

// Keys of every length and script share one buffer of characters, which erasing most of them compacts: the kept
// keys must still be found whole, and a key that is a prefix of another or differs in one character must not.
TEST(PersistentCacheUnknownKeys, KeysSurviveTheirNeighboursBeingErased)
{
    GVPersistentCacheTesting::UnknownKeys keys;
    std::vector<pf::String> kept { pf::String(std::u16string(u"\u65E5\u672C\u8A9E")),
        pf::String(std::u16string(u"caf\u00E9")), pf::String(std::u16string(2000, u'k')), pf::String("") };
    // Each entry is the near miss of the kept key at the same place: a prefix, a letter without
    // its accent, one character less, and null against the empty string.
    std::vector<pf::String> near { pf::String(std::u16string(u"\u65E5\u672C")), pf::String(std::u16string(u"cafe")),
        pf::String(std::u16string(1999, u'k')), pf::String() };
    std::vector<pf::String> erased;
    for (int index = 0; index < 500; ++index)
        erased.push_back(pf::String("http%3A%2F%2Fexample.com%2F") + pf::String::number(index));
    for (size_t index = 0; index < erased.size(); ++index) {
        keys.insert(erased[index]);
        // The kept keys go in among the first few that are erased later, so that compacting has to
        // move them.
        if (index < kept.size())
            keys.insert(kept[index]);
    }
    // A null key is ignored: the size below counts the kept keys alone, and contains answers false
    // for it.
    keys.insert(pf::String());
    for (const pf::String& key : erased)
        keys.erase(key);
    EXPECT_EQ(keys.size(), kept.size());
    for (const pf::String& key : kept)
        EXPECT_TRUE(keys.contains(key)) << key.utf8();
    for (const pf::String& key : near)
        EXPECT_FALSE(keys.contains(key)) << key.utf8();
    for (const pf::String& key : erased)
        EXPECT_FALSE(keys.contains(key)) << key.utf8();
    // Remembered again after the compaction, at the end of the buffer.
    keys.insert(erased.front());
    EXPECT_TRUE(keys.contains(erased.front()));
    EXPECT_EQ(keys.size(), kept.size() + 1);
}

// Keys fill many chunks of the shared buffer, and one longer than a chunk gets one of its own: all must be found whole
// before and after erasing most of the others compacts them.
TEST(PersistentCacheUnknownKeys, KeysAcrossManyChunksAndLongerThanOneAreKeptWhole)
{
    GVPersistentCacheTesting::UnknownKeys keys;
    std::vector<pf::String> pool;
    for (int index = 0; index < 6000; ++index)
        pool.push_back(pf::String("http%3A%2F%2Fexample.com%2Fimages%2F") + pf::String::number(index) + ".jpg");
    // The first is kept in 70000 bytes; the second has fewer characters but needs two bytes for
    // each, 80000 in all.
    std::u16string longNarrow(70000, u'n');
    std::u16string longWide(40000, char16_t(0x65E5));
    const std::vector<pf::String> longKeys { pf::String(longNarrow), pf::String(longWide) };
    // One character too many, a last character that differs, and U+016E, whose low byte is that of
    // "n", at the same length as the first long key.
    const std::vector<pf::String> nearLongKeys { pf::String(longNarrow + u'n'),
        pf::String(std::u16string(longWide).replace(39999, 1, 1, char16_t(0x65E6))),
        pf::String(std::u16string(70000, char16_t(0x16E))) };
    for (size_t index = 0; index < pool.size(); ++index) {
        keys.insert(pool[index]);
        // Inserted in the midst of the others, so that short keys lie both before and after the
        // long ones.
        if (index == 1000)
            keys.insert(longKeys[0]);
        if (index == 3000)
            keys.insert(longKeys[1]);
    }
    // Expects the keys of the pool from fromIndex on, and both long ones: after erasing 5000 of
    // 6000 the size must be 1000 + 2.
    auto expectKept = [&](size_t fromIndex, const char* when) {
        EXPECT_EQ(keys.size(), pool.size() - fromIndex + longKeys.size()) << when;
        for (size_t index = 0; index < pool.size(); ++index)
            ASSERT_EQ(keys.contains(pool[index]), index >= fromIndex) << pool[index].utf8() << " " << when;
        for (const pf::String& key : longKeys)
            EXPECT_TRUE(keys.contains(key)) << key.length() << " characters " << when;
        for (const pf::String& key : nearLongKeys)
            EXPECT_FALSE(keys.contains(key)) << key.length() << " characters " << when;
    };
    expectKept(0, "before erasing");
    for (size_t index = 0; index < 5000; ++index)
        keys.erase(pool[index]);
    expectKept(5000, "after erasing");
}

// Keys wholly below U+0100 are kept a byte per character, others two: under one hash, so that every look-up reaches
// the comparison, a key must match only itself, never one whose characters agree in their low bytes or one kept the
// other way.
TEST(PersistentCacheUnknownKeys, KeysKeptInOneOrTwoBytesACharacterMatchOnlyThemselves)
{
    // Built from a list of units with its own length, so that a character 0 can be part of a key.
    auto text = [](std::initializer_list<char16_t> units) { return pf::String(std::u16string(units)); };
    // Keys that are easily confused: U+00E9 and U+01E9 share a low byte, U+00FF and U+0100 are the
    // two sides of the limit, and the mixed pair holds the same characters in opposite order. The
    // last two are 41 characters long and differ just in the high byte of the final one.
    const std::vector<pf::String> keys { text({ u'c', u'a', u'f', 0xE9 }), text({ u'c', u'a', u'f', 0x1E9 }),
        text({ 0xFF }), text({ 0x100 }), text({ 0x00, u'x' }), text({ 0x100, u'x' }), text({ 0x4E00, 0xFF }),
        text({ 0xFF, 0x4E00 }), pf::String(std::u16string(40, u'a') + char16_t(0x101)),
        pf::String(std::u16string(40, u'a') + char16_t(0x01)) };
    constexpr uint32_t sharedHash = 23;
    // Each key is alone in a set once, and each of the ten is asked for, itself included.
    for (size_t kept = 0; kept < keys.size(); ++kept) {
        GVPersistentCacheTesting::UnknownKeys set;
        set.insert(keys[kept], sharedHash);
        for (size_t asked = 0; asked < keys.size(); ++asked)
            EXPECT_EQ(set.contains(keys[asked], sharedHash), asked == kept)
                << "kept " << keys[kept].utf8() << ", asked for " << keys[asked].utf8();
    }
    // Now the ten are in one set under one hash, so a look-up has to get past the others to reach
    // its own.
    GVPersistentCacheTesting::UnknownKeys all;
    for (const pf::String& key : keys)
        all.insert(key, sharedHash);
    EXPECT_EQ(all.size(), keys.size());
    for (const pf::String& key : keys)
        EXPECT_TRUE(all.contains(key, sharedHash)) << key.utf8();
}

TEST_F(PersistentCacheTest, ThreadsShareOneFileAndOneRunningSize)
{
    ASSERT_TRUE(open());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                pf::String key = pf::String::number(t) + "-" + pf::String::number(i);
                // The miss is remembered first, so the insert has to undo it while other threads
                // are adding and removing misses of their own.
                cache->dataForKey(key);
                cache->insertData(bytesOfLength(10), key, "text/plain");
                if (cache->dataForKey(key).size() != 10)
                    ADD_FAILURE() << key.utf8() << " was not readable after its insert";
            }
        });
    }
    // The threads use the cache member, so they must have ended before the totals are read and the
    // cache is reset.
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 50 keys each make 200 rows, and at 10 bytes each 2000 bytes. A lost update of
    // the shared size would show as a smaller number.
    EXPECT_EQ(cache->allKeys().size(), 200u);
    EXPECT_EQ(cache->cacheSize(), 2000u);
    cache.reset();
    ASSERT_TRUE(open());
    EXPECT_EQ(cache->cacheSize(), 2000u);
}

TEST_F(PersistentCacheTest, AFileThatCannotBeOpenedMissesEverything)
{
    // SQLite creates a missing file but not the folders above it, so the opening fails. The caller
    // still gets a cache object, whose inserts do nothing and whose reads find nothing.
    cache = GVPersistentCache::initWithPath(container.root() + "/no/such/folder/cache", 0);
    ASSERT_TRUE(cache);
    EXPECT_FALSE(cache->hasDatabase());
    cache->insertData(pf::Data::fromBytes("lost"), "k", "text/plain");
    EXPECT_TRUE(cache->dataForKey("k").isNull());
    EXPECT_EQ(cache->resourceSizeForKey("k"), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(cache->enableCaseSensitiveLike());
}

} // namespace
