/*
 * Stores data and images as rows of an SQLite table and trims them when their total size passes a
 * maximum. open() rebuilds an unusable file, brings the schema up to date and loads the running
 * size; after that, inserts and size-counted deletes go through runSizeTransaction(), which
 * changes rows and size together. Content reads first ask an in-memory set of keys known to be
 * missing, then the database, and note the row ids they hit. A timer later writes those ids'
 * access dates and cleans up if needed. Without a database, reads miss and nothing is stored.
 */
#include "framework/Cache/GVPersistentCache.h"

#include "framework/Cache/GVAdminTable.h"
#include "framework/Cache/GVDatabaseHandle.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/PixelFormats.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

// A macro rather than a function, so that __LINE__ is the line of the call.
#define CACHE_LOG(...) GVLogger::sharedLogger()->logFile("GVPersistentCache.cpp", __LINE__, __VA_ARGS__)

namespace {

const pf::String jpegType("image/jpeg");
const pf::String pngType("image/png");
const pf::String rawType("image/argb1555");
// The admin row with the running total of resourceSize. It mirrors m_cacheSize, so that opening a
// file need not sum up all rows.
const pf::String cacheSizeKey("cacheSize");
// Written by an earlier version instead of the size with each insert: the largest row id that the stored
// "cacheSize" counts, rows past it having been inserted after the size was written.
const pf::String cacheSizeLastRowKey("cacheSizeLastRow");
const pf::String statisticsDomain("statistics");

constexpr double maintenanceFirstFire = 2;
constexpr double maintenanceInterval = 300;
// Seconds from the last request to the clean-up; a new request starts the wait again.
constexpr double sizeCleanupDelay = 0.5;
// Seconds since the last recorded access before LRUCleanupForMimeType() may take a row: one day.
constexpr double unreadRowAge = 86400;
// Id lists go out in pieces of at most this many parameters (far below SQLite's limit); the rest is split into
// powers of two, so only a handful of statement texts ever exist.
constexpr size_t largestIdChunk = 512;

// The texts of the look-ups and inserts that run for every call, made once rather than per call.
const pf::String selectDataSql("select pk, resourcedata from items where key = ? limit 1");
const pf::String selectTypedDataSql("select pk, resourcedata from items where key = ? and mimeType = ? limit 1");
// copyCGImageForKey() reads these columns by index, so their order must change together with the
// indices there.
const pf::String selectImageSql("select pk, width, height, bpc, bpp, bpr, scale, mimeType, resourceSize, resourcedata "
                                "from items where key = ? limit 1");
// Leaves the blob out, so that asking whether a key exists does not load its content.
const pf::String selectPkSql("select pk from items where key = ? limit 1");
// The row is made at open; GVAdminTable's setProperty would look for it first, on every insert.
const pf::String updateCacheSizeSql("update admin set intValue = ? where key = ? and domain = ?");
const pf::String insertDataSql(
    "insert into items (key, accessDate, mimeType, resourceSize, resourceData) values (?,?,?,?,?)");

// Stops at 0 instead of wrapping: 100 less 30 is 70, but 30 less 100 is 0. A wrapped size would
// look like an enormous cache and set off clean-ups.
uint64_t saturatingSubtract(uint64_t from, uint64_t amount)
{
    return amount > from ? 0 : from - amount;
}

// Counts a negative stored size as 0, so that a single bad row cannot turn into a huge unsigned
// amount in a total.
uint64_t sizeValue(const pf::Value& value)
{
    int64_t size = value.int64Value();
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

pf::Value storedSize(uint64_t size)
{
    // Bound as a signed integer: an unsigned 64-bit number has no binding and would store NULL.
    return pf::Value(static_cast<int64_t>(std::min<uint64_t>(size, std::numeric_limits<int64_t>::max())));
}

// Whether every unit is below U+0100. Without an early exit, so that the compiler takes many units a step.
bool fitsInBytes(const char16_t* units, size_t length)
{
    // Collects the bits of all units: 0x41 and 0xE9 give 0xE9 and fit, while 0x41 and 0x20AC give
    // 0x20ED and do not. An empty key leaves 0 and fits.
    char16_t all = 0;
    for (size_t index = 0; index < length; ++index)
        all |= units[index];
    return all < 0x100;
}

// Called only while this object holds no handle on the path: open() and reopenEmpty() reset theirs
// first, so that no connection goes on using files that are being deleted.
void removeDatabaseFiles(const pf::String& path)
{
    auto& files = pf::FileManager::defaultManager();
    files.removeItem(path);
    // A journal left beside a new file would be replayed into it.
    for (const pf::String& suffix : GVPersistentCache::companionFileSuffixes())
        files.removeItem(path + suffix);
}

} // namespace

GVPersistentCache::GVPersistentCache(const pf::String& path, uint64_t maxSize)
    : m_path(path)
    , m_maxSize(maxSize)
{
}

// The timers hold only weak pointers, so a late fire would do nothing; invalidating them stops the
// repeating one from living on without its cache.
GVPersistentCache::~GVPersistentCache()
{
    if (m_scanTimer)
        m_scanTimer->invalidate();
    std::lock_guard lock(m_sizeCleanupLock);
    if (m_sizeCleanupTimer)
        m_sizeCleanupTimer->invalidate();
}

// Null only for a null or empty path. When the file cannot be opened even after a rebuild, the
// caller still gets a cache, one that finds and stores nothing.
std::shared_ptr<GVPersistentCache> GVPersistentCache::initWithPath(const pf::String& path, uint64_t maxSize)
{
    if (path.isNull() || path.isEmpty())
        return nullptr;
    // open() is a separate step because it calls shared_from_this(), which needs an owning
    // shared_ptr and so cannot work in the constructor.
    auto cache = std::shared_ptr<GVPersistentCache>(new GVPersistentCache(path, maxSize));
    cache->open();
    return cache;
}

// The order matters: a requested wipe comes before the file is opened, the integrity check before
// any table is touched, the schema before the size is read, and the timer last, when there is
// something to maintain.
void GVPersistentCache::open()
{
    auto defaults = pf::UserDefaults::standard();
    defaults->registerDefaults({ { kRemoveImageCacheFiles, pf::Value(false) } });
    pf::String environmentValue = pf::ProcessInfo::processInfo().environmentValue(kRemoveImageCacheFiles);
    // Either switch wipes the files. The stored default is set back to false, so it works for one
    // open; the environment variable works on every open for as long as it is set.
    if ((!environmentValue.isNull() && environmentValue.boolValue()) || defaults->boolForKey(kRemoveImageCacheFiles)) {
        removeDatabaseFiles(m_path);
        defaults->setBool(false, kRemoveImageCacheFiles);
    }

    m_database = GVDatabaseHandle::initWithPath(m_path);
    if (!m_database || !m_database->passesIntegrityCheck()) {
        // The handle goes before the files do. A second failure to open leaves it null, and open()
        // then ends early.
        m_database.reset();
        removeDatabaseFiles(m_path);
        m_database = GVDatabaseHandle::initWithPath(m_path);
        CACHE_LOG("Corrupt cache file, reinitialized backing store");
    }
    if (!m_database)
        return;

    bool created = false;
    try {
        // The page size only takes on a file that has no table yet, so it goes before the admin table.
        m_database->runStatement("pragma page_size=32768");
        m_admin = std::make_unique<GVAdminTable>(m_database);
        // A file with an items table but no recorded version is taken as version 1, so that
        // createStorageForDb() adds the scale column. Left at 0, "create table if not exists"
        // would change nothing and inserts naming scale would fail.
        if (!m_admin->hasDatabaseVersion()) {
            for (const pf::Value& table : m_database->tableNames()) {
                if (table.dictionaryValue()["name"].stringValue() == "items") {
                    m_admin->setDatabaseVersion(1);
                    break;
                }
            }
        }
        created = createStorageForDb();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("Could not create initial structure; %@", exception.reason());
    }
    if (!created) {
        reopenEmpty();
        CACHE_LOG("Could not create cache structure, reinitialized backing store");
    }
    if (!m_database || !m_admin)
        return;

    try {
        m_database->runTransaction([&] {
            // The sum, the removal of the last-row record and the new size belong in one
            // transaction. With 1000 stored and 300 in later rows the size becomes 1300; if the
            // record outlived that write, the next open would add the 300 again.
            uint64_t size = readCacheSize();
            // Counted once: from now on the size row itself is kept true.
            m_database->runStatement("delete from admin where key = ? and domain = ?",
                { pf::Value(cacheSizeLastRowKey), pf::Value(statisticsDomain) });
            // Made here when missing, so that every change after it only updates it.
            m_admin->setProperty(storedSize(size), cacheSizeKey, statisticsDomain);
            m_cacheSize.store(size);
        });
        m_admin->setLastAccessDate(std::nullopt);
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }

    // A maximum of 0 means no limit, and then there is no periodic scan either. The weak pointer
    // keeps the timer from holding the cache alive.
    if (m_maxSize != 0) {
        std::weak_ptr<GVPersistentCache> weakCache = std::static_pointer_cast<GVPersistentCache>(shared_from_this());
        m_scanTimer
            = pf::dispatch::RunLoopTimer::scheduled(maintenanceFirstFire, maintenanceInterval, true, [weakCache] {
                  if (auto cache = weakCache.lock())
                      cache->updateCaches();
              });
    }
}

void GVPersistentCache::reopenEmpty()
{
    // The admin table was built on the handle, so it is released first; both must be gone before
    // the files are deleted.
    m_admin.reset();
    m_database.reset();
    removeDatabaseFiles(m_path);
    m_database = GVDatabaseHandle::initWithPath(m_path);
    if (!m_database)
        return;
    try {
        m_database->runStatement("pragma page_size=32768");
        m_admin = std::make_unique<GVAdminTable>(m_database);
        createStorageForDb();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("Could not create initial structure; %@", exception.reason());
    }
}

bool GVPersistentCache::createStorageForDb()
{
    try {
        std::vector<std::pair<pf::String, pf::Array>> schema;
        int64_t version = m_admin->databaseVersion();
        if (version == 1) {
            schema.push_back({ pf::String("alter table items add column scale ") + kCMDatabaseHandleIntegerType, {} });
            // Rows from before the column existed get the main screen's scale, since they would
            // otherwise have none to give to copyCGImageForKey().
            schema.push_back({ "update items set scale = ?", { pf::Value(pf::Screen::mainScreen()->scale()) } });
            m_admin->setDatabaseVersion(2);
        } else if (version == 0) {
            schema.push_back({ pf::String("create table if not exists items (pk ") + kCMDatabaseHandleIntegerPrimaryKey
                    + ", key " + kCMDatabaseHandleTextType + ", accessDate " + kCMDatabaseHandleDateType + ", width "
                    + kCMDatabaseHandleIntegerType + ", height " + kCMDatabaseHandleIntegerType + ", bpc "
                    + kCMDatabaseHandleIntegerType + ", bpp " + kCMDatabaseHandleIntegerType + ", bpr "
                    + kCMDatabaseHandleIntegerType + ", scale " + kCMDatabaseHandleFloatType + ", mimeType "
                    + kCMDatabaseHandleTextType + ", resourceSize " + kCMDatabaseHandleIntegerType + ", resourceData "
                    + kCMDatabaseHandleBlobType + ")",
                {} });
            schema.push_back({ "create index if not exists items_key_index on items (key)", {} });
            m_admin->setDatabaseVersion(2);
        }
        // Set before the create statements below, for the same reason as in open().
        m_database->runStatement("pragma page_size=32768");
        for (const auto& [sql, arguments] : schema)
            m_database->runStatement(sql, arguments);
        if (isRel0500OrLater()) {
            m_database->runStatement("pragma journal_mode=WAL");
            m_database->runStatement("pragma synchronous=normal");
        } else {
            m_database->runStatement("pragma journal_mode=off");
            m_database->runStatement("pragma synchronous=off");
        }
        // SQLite then keeps its file lock between transactions instead of taking it each time, so
        // a second connection to the same file would find it locked.
        m_database->runStatement("pragma locking_mode=exclusive");
        return true;
    } catch (const pf::Exception& exception) {
        CACHE_LOG("Could not create initial structure; %@", exception.reason());
        return false;
    }
}

// Gives the stored size plus the rows it does not count yet. With a size of 1000 written at row
// 40, and rows 41 and 42 of 200 and 100 bytes, the answer is 1300. Needs m_admin, and open() calls
// it inside a transaction.
uint64_t GVPersistentCache::readCacheSize()
{
    uint64_t size = sizeValue(m_admin->numberValueForKey(cacheSizeKey, statisticsDomain));
    pf::Value lastRow = m_admin->numberValueForKey(cacheSizeLastRowKey, statisticsDomain);
    // Without the record, the stored size counts every row (it was written with each insert).
    if (!lastRow.isNumber())
        return size;
    pf::Array rows = m_database->arrayForQuery(
        "select total(resourceSize) from items where pk > ? and resourceSize > 0", { lastRow }, true);
    // SQLite's total() gives a floating-point number, and 0.0 rather than NULL when no row
    // matches.
    double added = rows.empty() ? 0 : rows.front().arrayValue().firstObject().doubleValue();
    constexpr double largest = static_cast<double>(std::numeric_limits<int64_t>::max());
    // Capped before the cast, because converting a double outside the target's range is undefined.
    // The cap rounds to 2 to the power of 63, which an unsigned 64-bit number holds.
    uint64_t addedSize = added > 0 ? static_cast<uint64_t>(std::min(added, largest)) : 0;
    // The test subtracts instead of adding, so it cannot overflow itself; a sum that is too large
    // stays at the maximum.
    return size > std::numeric_limits<uint64_t>::max() - addedSize ? std::numeric_limits<uint64_t>::max()
                                                                   : size + addedSize;
}

// The work gets the current size and returns the new one, or nullopt when it changed nothing and
// the size row need not be written. Exceptions are passed on, so each caller catches and logs its
// own.
void GVPersistentCache::runSizeTransaction(const std::function<std::optional<uint64_t>(uint64_t size)>& work)
{
    // Every change of the running size happens inside a transaction, which other writers wait for, so the size read
    // here is the one the change starts from.
    std::optional<uint64_t> before;
    try {
        m_database->runTransaction([&] {
            before = m_cacheSize.load();
            if (auto after = work(*before)) {
                m_cacheSize.store(*after);
                // Only updates: it relies on open() having made the row, and would change nothing
                // if the row were missing.
                m_database->runCachedStatement(
                    updateCacheSizeSql, { storedSize(*after), pf::Value(cacheSizeKey), pf::Value(statisticsDomain) });
            }
        });
    } catch (...) {
        // The transaction does not cover the copy in memory, so that is put back by hand. An empty
        // value means the work never started, and the size may then belong to another thread's
        // change.
        if (before)
            m_cacheSize.store(*before);
        throw;
    }
}

// MARK: Sets

uint32_t GVPersistentCache::UnknownKeys::hashOf(const pf::String& key)
{
    // Eight bytes a step, each mixed in by a multiplication, then the final mix of MurmurHash3 so that the low bits
    // (which pick the slot) depend on every byte. Here rather than the string's own hash: a first miss hashes a key
    // every time, and this one takes a fraction of the time and no call into other libraries.
    const std::u16string& characters = key.characters();
    const auto* bytes = reinterpret_cast<const unsigned char*>(characters.data());
    const size_t count = characters.size() * sizeof(char16_t);
    // Seeding with the length keeps a key apart from the same key with zero units at its end,
    // whose last word would otherwise be identical after zero-filling.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ count;
    auto mixIn = [&hash](uint64_t word) {
        hash = std::rotl(hash ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
    };
    size_t index = 0;
    for (; index + 8 <= count; index += 8) {
        // Copied rather than read through a cast pointer, as the characters need not be aligned
        // for 64-bit reads. A key of 5 units has 10 bytes: one word here and 2 bytes left for the
        // tail.
        uint64_t word;
        std::memcpy(&word, bytes + index, 8);
        mixIn(word);
    }
    if (index < count) {
        // Zeroed first, so that the bytes the short copy leaves alone are the same each time and
        // equal keys hash equally.
        uint64_t word = 0;
        std::memcpy(&word, bytes + index, count - index);
        mixIn(word);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

// Settles equality once mark and hash agree. The length counts UTF-16 units; a wide entry keeps
// two bytes for each, a narrow one a single byte, so narrow ones are compared unit by unit.
bool GVPersistentCache::UnknownKeys::holds(const Entry& entry, const std::u16string& characters) const
{
    if (entry.length != characters.size())
        return false;
    const uint8_t* stored = m_chunks[entry.chunk].bytes.get() + entry.offset;
    if (entry.wide)
        return std::memcmp(stored, characters.data(), entry.byteCount()) == 0;
    // A unit at or above U+0100 differs from every byte.
    char16_t difference = 0;
    for (size_t index = 0; index < characters.size(); ++index)
        difference |= static_cast<char16_t>(characters[index] ^ stored[index]);
    return difference == 0;
}

// Gives the slot's index, or the number of slots when the key is absent. Callers test against
// m_slots.size(), which also covers the table that has no slots yet.
size_t GVPersistentCache::UnknownKeys::find(const pf::String& key, uint32_t hash) const
{
    // A null key is never remembered (and would read as the empty one here).
    if (m_slots.empty() || key.isNull())
        return m_slots.size();
    const std::u16string& characters = key.characters();
    // The table has 16 slots and then doubles, so its size is a power of two and size minus 1
    // works as a bit mask: hash 0x35 with 16 slots starts at slot 5.
    size_t mask = m_slots.size() - 1;
    // A mark of 0 stands for an empty slot, so markOf() must not give 0 for any hash; such a key
    // would be stored but never found.
    uint8_t mark = markOf(hash);
    // Never full, so the probe always meets an empty slot. The marks alone answer for most slots, and a key never
    // seen mostly at the first: their array is an eighth of the slots' size, and stays in the processor's caches.
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        uint8_t slotMark = m_marks[index];
        if (!slotMark)
            return m_slots.size();
        if (slotMark != mark)
            continue;
        const Slot& slot = m_slots[index];
        // Slot entries are numbered from 1, leaving 0 for an empty slot, hence the minus 1. The
        // full hash is compared first, as it is cheaper than going to the stored bytes.
        if (slot.hash == hash && holds(m_entries[slot.entry - 1], characters))
            return index;
    }
}

bool GVPersistentCache::UnknownKeys::contains(const pf::String& key, uint32_t hash) const
{
    return find(key, hash) < m_slots.size();
}

// Takes the first free slot from the hash's home onward. It checks neither for a duplicate nor for
// room: the key must be absent and a slot must be free, or the loop would not end.
void GVPersistentCache::UnknownKeys::place(Slot slot)
{
    size_t mask = m_slots.size() - 1;
    size_t index = slot.hash & mask;
    while (m_marks[index])
        index = (index + 1) & mask;
    m_marks[index] = markOf(slot.hash);
    m_slots[index] = slot;
}

void GVPersistentCache::UnknownKeys::grow()
{
    // From 0 slots to 16, then 32, 64 and so on. Each key has to be placed again because the mask
    // picks its home slot; the saved hash is enough for that, and entries and bytes stay where
    // they are.
    size_t size = std::max<size_t>(16, 2 * m_slots.size());
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    m_marks.assign(size, 0);
    for (const Slot& slot : old) {
        if (slot.entry)
            place(slot);
    }
}

// Reserves room for the entry's bytes, records chunk and offset in it and returns where to write.
// Length and width must be set before, since they decide the byte count.
uint8_t* GVPersistentCache::UnknownKeys::append(std::vector<Chunk>& chunks, Entry& entry)
{
    // Below the size that the allocator maps on its own, so that freed chunks are used again.
    constexpr size_t chunkBytes = 60000;
    size_t count = entry.byteCount();
    if (chunks.empty() || chunks.back().capacity - chunks.back().size < count) {
        // A key longer than a normal chunk gets one of its own size. Otherwise what is left in the
        // old chunk stays unused: with 59990 of 60000 bytes taken, a key of 20 bytes opens a new
        // chunk.
        size_t capacity = std::max(chunkBytes, count);
        chunks.push_back({ std::make_unique_for_overwrite<uint8_t[]>(capacity), 0, capacity });
    }
    Chunk& chunk = chunks.back();
    entry.chunk = static_cast<uint32_t>(chunks.size() - 1);
    entry.offset = static_cast<uint32_t>(chunk.size);
    chunk.size += count;
    return chunk.bytes.get() + entry.offset;
}

// Copies the keys still in the table into new chunks, giving back the room of erased ones. Slots
// and entry numbers do not change, only where each entry's bytes lie.
void GVPersistentCache::UnknownKeys::compact()
{
    std::vector<Chunk> kept;
    for (const Slot& slot : m_slots) {
        if (!slot.entry)
            continue;
        Entry& entry = m_entries[slot.entry - 1];
        // Worked out before append(), which overwrites the entry's chunk and offset with the new
        // place.
        const uint8_t* bytes = m_chunks[entry.chunk].bytes.get() + entry.offset;
        std::memcpy(append(kept, entry), bytes, entry.byteCount());
    }
    // The old chunks are let go only now, since the loop was still reading from them.
    m_chunks = std::move(kept);
    m_storedBytes -= m_erasedBytes;
    m_erasedBytes = 0;
}

// Remembers a key as missing. Null keys and keys already present are ignored, and the hash must be
// the one hashOf() gives for this key.
void GVPersistentCache::UnknownKeys::insert(const pf::String& key, uint32_t hash)
{
    if (key.isNull() || find(key, hash) < m_slots.size())
        return;
    const std::u16string& characters = key.characters();
    // Not remembering a miss only costs a query. Kept small enough that a chunk's size and offsets fit 32 bits.
    constexpr size_t largest = std::numeric_limits<uint32_t>::max() / 4;
    if (characters.size() > largest || m_chunks.size() >= largest || m_entries.size() >= largest)
        return;
    Entry entry;
    entry.length = static_cast<uint32_t>(characters.size());
    entry.wide = !fitsInBytes(characters.data(), characters.size());
    uint8_t* bytes = append(m_chunks, entry);
    if (entry.wide) {
        std::memcpy(bytes, characters.data(), entry.byteCount());
    } else {
        // Read before the loop: the bytes written could otherwise be the string's or the entry's own length.
        const char16_t* units = characters.data();
        const size_t length = characters.size();
        for (size_t index = 0; index < length; ++index)
            bytes[index] = static_cast<uint8_t>(units[index]);
    }
    m_storedBytes += entry.byteCount();
    uint32_t index;
    // An erased entry's number is used again before the array grows, so a steady coming and going
    // of keys does not lengthen it.
    if (!m_freeEntries.empty()) {
        index = m_freeEntries.back();
        m_freeEntries.pop_back();
        m_entries[index] = entry;
    } else {
        index = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back(entry);
    }
    // Keeps at most three quarters of the slots filled, counting the new key: with 16 slots the
    // 12th key fits (48 is not above 48) and the 13th (52) doubles the table. The first key makes
    // the first 16. This must come before place(), which needs a free slot.
    if (4 * (m_count + 1) > 3 * m_slots.size())
        grow();
    place({ hash, index + 1 });
    ++m_count;
}

void GVPersistentCache::UnknownKeys::erase(const pf::String& key)
{
    size_t hole = find(key, hashOf(key));
    if (hole >= m_slots.size())
        return;
    uint32_t index = m_slots[hole].entry - 1;
    // Read before the entry is reset on the next line, which would lose its length.
    m_erasedBytes += m_entries[index].byteCount();
    m_entries[index] = Entry();
    m_freeEntries.push_back(index);
    --m_count;
    // Moves later slots of the probe run back into the hole, so that no look-up stops early at it.
    size_t mask = m_slots.size() - 1;
    for (size_t next = (hole + 1) & mask; m_marks[next]; next = (next + 1) & mask) {
        size_t home = m_slots[next].hash & mask;
        // A key may stay when its home lies after the hole, up to its own slot. With the hole at
        // 5, a key in slot 6 with home 5 moves back and 6 becomes the hole, while one in slot 7
        // with home 7 stays. The second form handles runs that wrap: with the hole at 15, a key in
        // slot 0 with home 15 moves, one with home 0 stays.
        bool reachableWithoutHole = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!reachableWithoutHole) {
            m_slots[hole] = m_slots[next];
            m_marks[hole] = m_marks[next];
            hole = next;
        }
    }
    // Emptied before the compaction below, which copies an entry for each slot still in use.
    m_slots[hole] = Slot();
    m_marks[hole] = 0;
    // Compacts once more than half of the stored bytes are dead: at 1000 stored, 500 erased is not
    // enough and 501 is. Each compaction thus frees more than it copies.
    if (2 * m_erasedBytes > m_storedBytes)
        compact();
}

// Answers whether the key is known to be missing, and hands out the insert count and the hash for
// a later unknownKeysAddObject(). Count and answer come from one lock, so no insert can slip
// between them; the hash is computed before it to keep the lock short.
bool GVPersistentCache::unknownKeysContainsObject(const pf::String& key, uint64_t& insertsNow, uint32_t& hash)
{
    hash = UnknownKeys::hashOf(key);
    std::lock_guard lock(m_unknownKeysLock);
    insertsNow = m_insertCount;
    return m_unknownKeys.contains(key, hash);
}

uint64_t GVPersistentCache::insertCount()
{
    std::lock_guard lock(m_unknownKeysLock);
    return m_insertCount;
}

void GVPersistentCache::unknownKeysAddObject(const pf::String& key, uint64_t insertsSeenAtStart, uint32_t hash)
{
    std::lock_guard lock(m_unknownKeysLock);
    // An insert that ran while the query did may have stored this very key: then the miss proves nothing.
    if (m_insertCount == insertsSeenAtStart)
        m_unknownKeys.insert(key, hash);
}

void GVPersistentCache::unknownKeysRemoveObject(const pf::String& key)
{
    // The count rises even when the key was not remembered, because a query for it may be running
    // now. A reader that began at 7 and finds 8 does not record its miss.
    std::lock_guard lock(m_unknownKeysLock);
    ++m_insertCount;
    m_unknownKeys.erase(key);
}

// Only notes the row. updateCaches() writes the access dates later in batches, so a read costs no
// database write.
void GVPersistentCache::accessedIdsAddObject(int64_t pk)
{
    std::lock_guard lock(m_accessedIdsLock);
    m_accessedIds.insert(pk);
}

// MARK: Inserting

bool GVPersistentCache::insertRow(
    const pf::String& sql, const pf::Array& arguments, const pf::String& key, uint64_t length)
{
    if (!m_database)
        return false;
    try {
        // The row and the new size are written in one transaction, so a failed insert leaves the
        // size as it was.
        runSizeTransaction([&](uint64_t size) -> std::optional<uint64_t> {
            m_database->runCachedStatement(sql, arguments);
            return size + length;
        });
        // Must follow the commit. Done earlier, a reader could start after the count rose, still
        // miss the uncommitted row and record the key as missing although it is about to exist.
        unknownKeysRemoveObject(key);
    } catch (const pf::Exception& exception) {
        CACHE_LOG("Could not write output; %@", exception.reason());
        return false;
    }
    // Only asks for a clean-up, so that the inserting caller does not wait for it.
    if (m_maxSize != 0 && m_cacheSize.load() > m_maxSize)
        requestSizeCleanup();
    return true;
}

// Puts off any clean-up that is still waiting, so a burst of inserts ends in a single one:
// requests at 0 and 0.3 seconds give one run at 0.8.
void GVPersistentCache::requestSizeCleanup()
{
    std::weak_ptr<GVPersistentCache> weakCache = std::static_pointer_cast<GVPersistentCache>(shared_from_this());
    auto timer = pf::dispatch::RunLoopTimer::scheduled(sizeCleanupDelay, 0, false, [weakCache] {
        if (auto cache = weakCache.lock())
            cache->sizeCleanup();
    });
    std::shared_ptr<pf::dispatch::RunLoopTimer> pending;
    {
        std::lock_guard lock(m_sizeCleanupLock);
        // The old timer is swapped out under the lock but invalidated after it, so the lock is not
        // held during the call into the timer.
        pending = std::exchange(m_sizeCleanupTimer, timer);
    }
    if (pending)
        pending->invalidate();
}

// Null data raises an exception, whereas a failed write is only logged and not reported to the
// caller.
void GVPersistentCache::insertData(const pf::Data& data, const pf::String& key, const pf::String& mimeType)
{
    if (data.isNull())
        pf::Exception::raise(pf::InternalInconsistencyException, "nil data");
    insertRow(insertDataSql,
        { pf::Value(key), pf::Value(pf::Date::now()), pf::Value(mimeType), pf::Value(static_cast<int64_t>(data.size())),
            pf::Value(data) },
        key, data.size());
}

bool GVPersistentCache::insertCGImage(const std::shared_ptr<pf::BitmapImage>& image, const pf::String& key,
    const pf::String& mimeType, double scale, const pf::Dictionary& properties)
{
    if (!image)
        pf::Exception::raise(pf::InternalInconsistencyException, "NULL image ref data");
    // Other types fall back to the raw pixel form. The row then carries the raw type instead of
    // the one asked for, and the scale and the properties are not stored: an image inserted as
    // "image/gif" is found as "image/argb1555".
    if (mimeType != jpegType && mimeType != pngType)
        return insertCGImage(image, key);
    pf::Data encoded;
    if (mimeType == jpegType) {
        // A missing quality, or one that is not a number, counts as 1.0.
        const pf::Value* quality = properties.get(kGVPersistentCacheCompressionQuality);
        encoded = pf::ImageCodecs::encodeJPEG(*image, quality && quality->isNumber() ? quality->doubleValue() : 1.0);
    } else {
        encoded = pf::ImageCodecs::encodePNG(*image);
    }
    return insertEncodedImage(encoded, *image, key, mimeType, scale);
}

bool GVPersistentCache::insertEncodedImage(const pf::Data& encoded, const pf::BitmapImage& image, const pf::String& key,
    const pf::String& mimeType, double scale)
{
    // An empty row would never decode, and its size of 0 would keep deleteItemForKey from ever removing it.
    if (encoded.isEmpty())
        return false;
    // Width and height come from the image, but the size is that of the encoded bytes. The raw
    // layout columns are left out, since imageFromRow() does not look at them for JPEG and PNG.
    return insertRow("insert into items (key, accessDate, width, height, scale, mimeType, resourceSize, resourceData) "
                     "values (?,?,?,?,?,?,?,?)",
        { pf::Value(key), pf::Value(pf::Date::now()), pf::Value(image.width()), pf::Value(image.height()),
            pf::Value(static_cast<float>(scale)), pf::Value(mimeType), pf::Value(static_cast<int64_t>(encoded.size())),
            pf::Value(encoded) },
        key, encoded.size());
}

bool GVPersistentCache::insertCGImage(const std::shared_ptr<pf::BitmapImage>& image, const pf::String& key,
    const pf::String& mimeType, const pf::Dictionary& properties)
{
    return insertCGImage(image, key, mimeType, 1.0, properties);
}

bool GVPersistentCache::insertCGImage(
    const std::shared_ptr<pf::BitmapImage>& image, const pf::String& key, const pf::String& mimeType)
{
    return insertCGImage(image, key, mimeType, 1.0, pf::Dictionary());
}

const std::vector<pf::String>& GVPersistentCache::companionFileSuffixes()
{
    // SQLite makes the first two in WAL mode and the third with a rollback journal.
    static const std::vector<pf::String> suffixes { "-wal", "-shm", "-journal" };
    return suffixes;
}

// Two bytes a pixel, rounded up to a multiple of 16: a width of 100 needs 200 bytes and gets 208,
// and a width of 8 needs exactly 16. Gives 0 for a width that is not positive or so large that the
// doubling could overflow.
int64_t GVPersistentCache::rawBytesPerRow(int64_t width)
{
    if (width <= 0 || width > std::numeric_limits<int64_t>::max() / 4)
        return 0;
    return (2 * width + 15) / 16 * 16;
}

bool GVPersistentCache::insertCGImage(const std::shared_ptr<pf::BitmapImage>& image, const pf::String& key)
{
    if (!image)
        pf::Exception::raise(pf::InternalInconsistencyException, "NULL image ref data");
    int64_t width = image->width();
    int64_t height = image->height();
    int64_t bytesPerRow = rawBytesPerRow(width);
    // Dividing the maximum by the row length tests the product below without computing it, so an
    // overflow is found before any memory is asked for.
    if (bytesPerRow == 0 || height <= 0 || height > std::numeric_limits<int64_t>::max() / bytesPerRow)
        return false;
    // Filled with zeros, so that bytes the drawing does not write, such as padding at the end of a
    // row, have a fixed value in the database.
    std::vector<uint8_t> buffer(static_cast<size_t>(height * bytesPerRow), 0);
    if (!pf::PixelFormats::drawXRGB1555(
            *image, width, height, static_cast<size_t>(bytesPerRow), buffer.data(), buffer.size()))
        return false;
    // Taken now, because the buffer is moved into the arguments below and has no dependable size
    // after that.
    auto length = static_cast<int64_t>(buffer.size());
    // Here bpc is 5 bits for each component, while bpp is 2 bytes for each pixel, not bits;
    // imageFromRow() insists on exactly these two values.
    return insertRow("insert into items (key, accessDate, width, height, bpc, bpp, bpr, mimeType, resourceSize, "
                     "resourceData) values (?,?,?,?,?,?,?,?,?,?)",
        { pf::Value(key), pf::Value(pf::Date::now()), pf::Value(width), pf::Value(height), pf::Value(5), pf::Value(2),
            pf::Value(bytesPerRow), pf::Value(rawType), pf::Value(length), pf::Value(pf::Data(std::move(buffer))) },
        key, static_cast<uint64_t>(length));
}

// MARK: Reading

std::shared_ptr<pf::BitmapImage> GVPersistentCache::imageFromRow(int64_t width, int64_t height,
    int64_t bitsPerComponent, int64_t bytesPerPixel, int64_t bytesPerRow, const pf::String& mimeType,
    const pf::Data& bytes)
{
    if (mimeType == rawType) {
        // The row's own figures describe its blob; anything but a whole 1555 image of them is a miss.
        if (bitsPerComponent != 5 || bytesPerPixel != 2)
            return nullptr;
        return pf::PixelFormats::imageFromXRGB1555(bytes.bytes(), bytes.size(), width, height, bytesPerRow);
    }
    // The encoded bytes describe themselves, so the row's width, height and layout figures are not
    // used from here on.
    if (mimeType == jpegType)
        return pf::ImageCodecs::decodeJPEG(bytes);
    if (mimeType == pngType)
        return pf::ImageCodecs::decodePNG(bytes);
    return nullptr;
}

// Null for a miss, an error or a row that does not decode. The size and scale outputs are written
// once a row is found, even if decoding then fails, and are left untouched on a miss.
std::shared_ptr<pf::BitmapImage> GVPersistentCache::copyCGImageForKey(
    const pf::String& key, int64_t* size, float* scale)
{
    uint64_t inserts = 0;
    uint32_t hash = 0;
    // The last test also fills in the insert count and the hash that recording a miss needs below.
    if (key.isNull() || !m_database || unknownKeysContainsObject(key, inserts, hash))
        return nullptr;
    try {
        pf::Array rows = m_database->arrayForTextQuery(selectImageSql, { key }, true);
        if (rows.empty()) {
            unknownKeysAddObject(key, inserts, hash);
            return nullptr;
        }
        const pf::Array& row = rows.front().arrayValue();
        if (row.size() < 10)
            return nullptr;
        // Noted before decoding, so the row counts as read even when no image comes out of it.
        accessedIdsAddObject(row[0].int64Value());
        if (scale)
            *scale = static_cast<float>(row[6].doubleValue());
        if (size)
            *size = row[8].int64Value();
        return imageFromRow(row[1].int64Value(), row[2].int64Value(), row[3].int64Value(), row[4].int64Value(),
            row[5].int64Value(), row[7].stringValue(), row[9].dataValue());
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return nullptr;
    }
}

pf::Data GVPersistentCache::readData(const pf::String& key, const pf::String& sql, const pf::String* mimeType)
{
    uint64_t inserts = 0;
    uint32_t hash = 0;
    // Typed and untyped reads share one set, which knows keys but not types.
    if (key.isNull() || !m_database || unknownKeysContainsObject(key, inserts, hash))
        return pf::Data();
    try {
        pf::Array rows = mimeType ? m_database->arrayForTextQuery(sql, { key, *mimeType }, true)
                                  : m_database->arrayForTextQuery(sql, { key }, true);
        if (rows.empty()) {
            // For a typed read also when a row of another type exists: the key then reads as missing until it is
            // inserted again.
            unknownKeysAddObject(key, inserts, hash);
            return pf::Data();
        }
        const pf::Array& row = rows.front().arrayValue();
        accessedIdsAddObject(row[0].int64Value());
        // A row without a blob reads as null data, but the key is not recorded as missing, because
        // the row exists.
        if (!row[1].isData())
            return pf::Data();
        // The rows are this call's own: their bytes move out instead of being copied once more.
        return std::move(const_cast<pf::Data&>(row[1].dataValue()));
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return pf::Data();
    }
}

pf::Data GVPersistentCache::dataForKey(const pf::String& key)
{
    return readData(key, selectDataSql, nullptr);
}

pf::Data GVPersistentCache::dataForKey(const pf::String& key, const pf::String& mimeType)
{
    return readData(key, selectTypedDataSql, &mimeType);
}

// Does not note an access, so asking for a key leaves its row just as old for the clean-up. An
// error also answers false, but without recording the key as missing.
bool GVPersistentCache::hasItemForKey(const pf::String& key)
{
    uint64_t inserts = 0;
    uint32_t hash = 0;
    if (key.isNull() || !m_database || unknownKeysContainsObject(key, inserts, hash))
        return false;
    try {
        pf::Array rows = m_database->arrayForTextQuery(selectPkSql, { key }, true);
        if (rows.empty()) {
            unknownKeysAddObject(key, inserts, hash);
            return false;
        }
        return true;
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return false;
    }
}

std::optional<pf::Dictionary> GVPersistentCache::metadataForKey(const pf::String& key)
{
    if (key.isNull() || !m_database)
        return std::nullopt;
    try {
        // Without the last argument each row comes as a dictionary by column name; the queries
        // that pass true read theirs by index. The set of missing keys is not asked, so this goes
        // to the database each time.
        pf::Array rows
            = m_database->arrayForQuery("select key, accessDate, width, height, mimeType, scale, resourceSize "
                                        "from items where key = ? limit 1",
                { pf::Value(key) });
        if (rows.empty())
            return std::nullopt;
        return rows.front().dictionaryValue();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return std::nullopt;
    }
}

// Gives 0 for a null key but notFound for an absent one, a closed database or an error, so 0 for a
// real key means a row whose stored size is 0.
int64_t GVPersistentCache::resourceSizeForKey(const pf::String& key)
{
    if (key.isNull())
        return 0;
    if (!m_database)
        return notFound;
    try {
        pf::Array rows = m_database->arrayForQuery(
            "select resourceSize from items where key = ? limit 1", { pf::Value(key) }, true);
        if (rows.empty())
            return notFound;
        return rows.front().arrayValue().firstObject().int64Value();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return notFound;
    }
}

// One element for each row, so a key stored twice appears twice; rows whose key is not text are
// left out.
std::vector<pf::String> GVPersistentCache::allKeys()
{
    std::vector<pf::String> keys;
    if (!m_database)
        return keys;
    try {
        for (const pf::Value& row : m_database->arrayForQuery("select key from items", {}, true)) {
            const pf::Value& key = row.arrayValue().firstObject();
            if (key.isString())
                keys.push_back(key.stringValue());
        }
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
    return keys;
}

pf::Array GVPersistentCache::itemsForMimeType(const pf::String& mimeType)
{
    if (!m_database)
        return {};
    try {
        // Compares the whole type, with no prefix matching, and selects every column, so the blobs
        // of all matching rows are loaded at once.
        return m_database->arrayForQuery("select * from items where mimeType = ?", { pf::Value(mimeType) });
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return {};
    }
}

pf::String GVPersistentCache::largestImageKeyWithRootKey(const pf::String& rootKey)
{
    if (rootKey.isNull() || !m_database)
        return pf::String();
    try {
        // instr() matches the text itself: a LIKE pattern would take "_" and "%" of escaped URL keys as wildcards
        // and ignore case.
        pf::Array rows = m_database->arrayForQuery(
            "select key from items where instr(key, ?) > 0 order by width desc limit 1", { pf::Value(rootKey) }, true);
        // The widest row comes first and height plays no part. SQLite sorts NULL below every
        // number, so plain data rows, which have no width, are chosen only when no matching row
        // has one.
        if (rows.empty())
            return pf::String();
        return rows.front().arrayValue().firstObject().stringValue();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return pf::String();
    }
}

// MARK: Deleting

void GVPersistentCache::runForIds(const pf::String& prefix, const pf::Array& leading, const std::vector<int64_t>& ids)
{
    // Leading values take parameters too. With a limit of 100 and one leading value 99 are left,
    // and halving 512 stops at 64.
    int64_t room = m_database->hostParameterLimit() - static_cast<int64_t>(leading.size());
    size_t largest = largestIdChunk;
    while (largest > 1 && static_cast<int64_t>(largest) > room)
        largest /= 2;
    size_t done = 0;
    while (done < ids.size()) {
        size_t left = ids.size() - done;
        // Takes the largest power of two that still fits: 700 ids go out as 512, 128, 32, 16, 8
        // and 4. The pieces are separate statements, so a caller that needs all or nothing must
        // already be in a transaction.
        size_t chunk = largest;
        while (chunk > left)
            chunk /= 2;
        pf::Array arguments = leading;
        arguments.reserve(leading.size() + chunk);
        for (size_t index = done; index < done + chunk; ++index)
            arguments.push_back(pf::Value(ids[index]));
        m_database->runStatement(prefix + GVDatabaseHandle::questionMarkListForCount(chunk), arguments);
        done += chunk;
    }
}

void GVPersistentCache::deleteItemForKey(const pf::String& key)
{
    // A key known to be missing ends here without opening a transaction.
    if (!hasItemForKey(key))
        return;
    try {
        runSizeTransaction([&](uint64_t size) -> std::optional<uint64_t> {
            pf::Array rows
                = m_database->arrayForQuery("select resourceSize from items where key = ?", { pf::Value(key) }, true);
            if (rows.empty() || rows.front().arrayValue().firstObject().int64Value() < 1)
                return std::nullopt;
            // Keys are not unique (two racing writes both insert), and the delete takes every row of the key.
            uint64_t total = 0;
            for (const pf::Value& row : rows)
                total += sizeValue(row.arrayValue().firstObject());
            m_database->runStatement("delete from items where key = ?", { pf::Value(key) });
            // Two rows of 300 and 200 bytes under one key take a size of 1000 down to 500.
            return saturatingSubtract(size, total);
        });
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
}

// The query must give resourceSize first and pk second. Selecting and deleting share one
// transaction, so the total subtracted belongs to exactly the rows that go; a row with NULL in
// either column is skipped and stays.
void GVPersistentCache::deleteRowsWithSizes(const pf::String& selectSql, const pf::Array& arguments)
{
    if (!m_database)
        return;
    try {
        runSizeTransaction([&](uint64_t size) -> std::optional<uint64_t> {
            pf::Array rows = m_database->arrayForQuery(selectSql, arguments, true);
            uint64_t total = 0;
            std::vector<int64_t> ids;
            for (const pf::Value& value : rows) {
                const pf::Array& row = value.arrayValue();
                if (row.size() < 2 || row[0].isNoneOrNull() || row[1].isNoneOrNull())
                    continue;
                total += sizeValue(row[0]);
                ids.push_back(row[1].int64Value());
            }
            if (ids.empty())
                return std::nullopt;
            runForIds("delete from items where pk in ", {}, ids);
            return saturatingSubtract(size, total);
        });
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
}

// The pattern is used as SQL LIKE text, so the caller supplies the wildcards: "abc" matches only
// that whole key, "abc%" all keys that start with it. ASCII case is ignored unless
// enableCaseSensitiveLike() was called.
void GVPersistentCache::deleteItemsWithKeyLike(const pf::String& pattern)
{
    if (pattern.isNull() || pattern.isEmpty())
        return;
    deleteItemsWithAllKeysContaining({ pattern });
}

void GVPersistentCache::deleteItemsWithAllKeysContaining(const std::vector<pf::String>& patterns)
{
    if (patterns.empty())
        return;
    // One clause for each pattern, joined by OR: a row goes as soon as any one of the patterns
    // matches its key.
    std::vector<pf::String> clauses(patterns.size(), pf::String(" key like ? "));
    pf::Array arguments;
    for (const pf::String& pattern : patterns)
        arguments.push_back(pf::Value(pattern));
    deleteRowsWithSizes(
        pf::String("select resourceSize, pk from items where ") + pf::String::join(clauses, " OR "), arguments);
}

void GVPersistentCache::deleteItemsWithKeyPrefix(const pf::String& prefix)
{
    if (prefix.isNull() || prefix.isEmpty())
        return;
    // Position 1 means the key starts with the prefix. The text is taken literally and by case,
    // unlike LIKE: "a_b" finds "a_bc" but not "axbc".
    deleteRowsWithSizes("select resourceSize, pk from items where instr(key, ?) = 1", { pf::Value(prefix) });
}

void GVPersistentCache::deleteItemsForMimeType(const pf::String& mimeTypePrefix)
{
    if (!m_database)
        return;
    try {
        m_database->runStatement("delete from items where mimeType like ?", { pf::Value(mimeTypePrefix + "%") });
        m_database->runStatement("vacuum");
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
}

void GVPersistentCache::replaceDataForKey(const pf::String& key, const pf::Data& data, const pf::String& mimeType)
{
    // Needed because an insert does not replace: the old row would stay beside the new one, and
    // the look-ups, which take a single row, could still return it. The two steps are separate
    // transactions, so a reader between them misses.
    deleteItemForKey(key);
    insertData(data, key, mimeType);
}

void GVPersistentCache::clear()
{
    if (!m_database)
        return;
    try {
        runSizeTransaction([&](uint64_t) -> std::optional<uint64_t> {
            m_database->runStatement("delete from items");
            // With no rows left the size is 0 whatever it was. The set of missing keys can stay,
            // as emptying the table does not make any of them exist.
            return 0;
        });
        std::lock_guard lock(m_accessedIdsLock);
        // The noted ids belong to rows that are gone, so there is no access date left to write for
        // them.
        m_accessedIds.clear();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
}

// Gives 0 when there is no admin table or reading it fails, the same number createStorageForDb()
// takes for a new file.
int64_t GVPersistentCache::version()
{
    if (!m_admin)
        return 0;
    try {
        return m_admin->databaseVersion();
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
        return 0;
    }
}

bool GVPersistentCache::enableCaseSensitiveLike()
{
    if (!m_database)
        return false;
    try {
        // Changes LIKE for the whole connection, and with it the key patterns and the type
        // prefixes used in this class.
        return m_database->runStatement("pragma case_sensitive_like=ON");
    } catch (const pf::Exception& exception) {
        CACHE_LOG("Could not write output; %@", exception.reason());
        return false;
    }
}

// MARK: Maintenance

void GVPersistentCache::updateCaches()
{
    if (!m_database)
        return;
    std::vector<int64_t> ids;
    {
        std::lock_guard lock(m_accessedIdsLock);
        // Copied, so that readers noting new ids do not wait for the database write below.
        ids.assign(m_accessedIds.begin(), m_accessedIds.end());
    }
    try {
        if (!ids.empty()) {
            // All ids get the time of this run rather than of their own reads, which can lie up to
            // one maintenance interval back.
            runForIds("update items set accessDate = ? where pk in ", { pf::Value(pf::Date::now()) }, ids);
            // Only the ids written: reads recorded meanwhile wait for the next run.
            std::lock_guard lock(m_accessedIdsLock);
            for (int64_t id : ids)
                m_accessedIds.erase(id);
        }
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
    // Comes after the dates are written, so that rows read since the last run count as recent and
    // are spared by the age test. The null prefix stands for rows of every type.
    if (m_maxSize != 0 && m_cacheSize.load() > m_maxSize) {
        sizeCleanup();
        LRUCleanupForMimeType(pf::String());
    }
}

// Deletes rows not accessed for a day until the size is below the maximum, and looks at all rows
// for a null prefix. If too few are that old, the cache stays above its maximum.
void GVPersistentCache::LRUCleanupForMimeType(const pf::String& mimeTypePrefix)
{
    if (!m_database)
        return;
    std::vector<int64_t> ids;
    try {
        runSizeTransaction([&](uint64_t size) -> std::optional<uint64_t> {
            pf::Date cutOff = pf::Date::now().addingTimeInterval(-unreadRowAge);
            pf::Array rows = mimeTypePrefix.isNull()
                ? m_database->arrayForQuery("select pk, accessDate, resourceSize from items")
                : m_database->arrayForQuery("select pk, accessDate, resourceSize from items where mimeType like ?",
                    { pf::Value(mimeTypePrefix + "%") });
            uint64_t remaining = size;
            for (const pf::Value& value : rows) {
                const pf::Dictionary& row = value.dictionaryValue();
                const pf::Value& accessDate = row["accessDate"];
                // A row without a usable access date is kept, since its age is unknown.
                if (!accessDate.isDate() || !(accessDate.dateValue() < cutOff))
                    continue;
                ids.push_back(row["pk"].int64Value());
                // Saturating: an understated running size (an old file has no size row) must not wrap into a trim
                // of every day-old row.
                remaining = saturatingSubtract(remaining, sizeValue(row["resourceSize"]));
                // With a maximum of 100, a size of 150 and old rows of 30 bytes each, the size
                // goes 120, then 90, and the walk stops after two rows. Reaching exactly the
                // maximum is not enough.
                if (remaining < m_maxSize)
                    break;
            }
            if (ids.empty())
                return std::nullopt;
            runForIds("delete from items where pk in ", {}, ids);
            return remaining;
        });
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
    // Without chosen rows there is no room to win back, and vacuum rewrites the whole file.
    if (ids.empty())
        return;
    try {
        // Outside the transaction above, because SQLite refuses to vacuum within one. A failure is
        // only logged: the rows are already gone, and the file merely stays larger.
        m_database->runStatement("vacuum");
    } catch (const pf::Exception& exception) {
        CACHE_LOG("%@", exception.reason());
    }
}
