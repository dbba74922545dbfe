#pragma once

#include "platform/dispatch/Lock.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/BitmapImage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class GVAdminTable;
class GVDatabaseHandle;
namespace pf::dispatch {
class RunLoopTimer;
}

// The user default (and environment variable) that, when true, makes the next open start from an empty file.
inline constexpr const char* kRemoveImageCacheFiles = "RemoveImageCacheFiles";
// The encoder property holding a JPEG's quality from 0 to 1.
inline constexpr const char* kGVPersistentCacheCompressionQuality = "compressionQuality";

// Keyed byte blobs and bitmap images in one SQLite file that outlives the process; one object per file path (the
// persistent cache manager hands them out). Images are stored as JPEG, PNG or raw 16-bit xRGB 1555 pixels.
//
// Any thread may call any operation; the SQL runs one statement at a time on the file's database handle and the
// caller blocks meanwhile. A failed statement is logged and ends the operation as a miss or as nothing stored.
// Misses are remembered until the key is next inserted, so asking again costs no query. Reads record their rows,
// and a maintenance timer (only with a maximum size) refreshes their access dates every 300 seconds and then trims
// rows not read for a day while the file is over its maximum size. The timer fires on the run loop of the code that
// opened the cache.
class GVPersistentCache : public pf::Object {
public:
    static constexpr int64_t notFound = std::numeric_limits<int64_t>::max();

    // Opens or creates the file; a corrupt or unusable file is deleted and created anew. Null only for a null path.
    static std::shared_ptr<GVPersistentCache> initWithPath(const pf::String& path, uint64_t maxSize);
    ~GVPersistentCache() override;
    pf::String className() const override { return "GVPersistentCache"; }

    // Stores a byte row; null data is a contract violation ("nil data").
    void insertData(const pf::Data&, const pf::String& key, const pf::String& mimeType);
    // "image/jpeg" and "image/png" are encoded with that codec (properties: kGVPersistentCacheCompressionQuality);
    // any other type stores the raw pixels. True when a row was stored; an encoder that gives no bytes stores
    // nothing. A null image is a contract violation ("NULL image ref data").
    bool insertCGImage(const std::shared_ptr<pf::BitmapImage>&, const pf::String& key, const pf::String& mimeType,
        double scale, const pf::Dictionary& properties);
    bool insertCGImage(const std::shared_ptr<pf::BitmapImage>&, const pf::String& key, const pf::String& mimeType,
        const pf::Dictionary& properties);
    bool insertCGImage(const std::shared_ptr<pf::BitmapImage>&, const pf::String& key, const pf::String& mimeType);
    // Raw 1555 pixels, "image/argb1555".
    bool insertCGImage(const std::shared_ptr<pf::BitmapImage>&, const pf::String& key);

    // A new image decoded from the key's first row, or null; fills the row's stored size and scale when asked.
    std::shared_ptr<pf::BitmapImage> copyCGImageForKey(
        const pf::String& key, int64_t* size = nullptr, float* scale = nullptr);
    // The stored bytes, or null data.
    pf::Data dataForKey(const pf::String& key);
    // The bytes of a row with that key and exactly that type, or null data.
    pf::Data dataForKey(const pf::String& key, const pf::String& mimeType);
    bool hasItemForKey(const pf::String& key);
    // "key", "accessDate", "width", "height", "mimeType", "scale", "resourceSize" of the key's first row.
    std::optional<pf::Dictionary> metadataForKey(const pf::String& key);
    // 0 for a null key; notFound when no row exists or the query failed.
    int64_t resourceSizeForKey(const pf::String& key);
    // The keys of all rows; empty when there are none.
    std::vector<pf::String> allKeys();
    // Every row of exactly that type, as dictionaries.
    pf::Array itemsForMimeType(const pf::String& mimeType);
    // The key of the widest row whose key contains the root (case-sensitively, no wildcards), or null.
    pf::String largestImageKeyWithRootKey(const pf::String& rootKey);

    // Removes the key's rows, unless the first row's recorded size is below 1.
    void deleteItemForKey(const pf::String& key);
    // LIKE patterns (so "_" and "%" are wildcards, and ASCII letters match either case).
    void deleteItemsWithKeyLike(const pf::String& pattern);
    void deleteItemsWithAllKeysContaining(const std::vector<pf::String>& patterns);
    // Removes the rows whose key really begins with the prefix, compared case-sensitively, with no wildcards.
    void deleteItemsWithKeyPrefix(const pf::String& prefix);
    // Removes the rows whose type begins with the text and compacts the file; the running size is left as it was.
    void deleteItemsForMimeType(const pf::String& mimeTypePrefix);
    void replaceDataForKey(const pf::String& key, const pf::Data&, const pf::String& mimeType);
    void clear();

    int64_t version();
    bool enableCaseSensitiveLike();
    // Does nothing: the file's access date is written when it is opened.
    void setLastAccessDate(std::optional<pf::Date>) { }
    const pf::String& path() const { return m_path; }
    uint64_t maxSize() const { return m_maxSize; }
    // The running total of stored bytes, which the file's "cacheSize" row holds too: it is written in the
    // transaction of every insert and delete. A file of an earlier version that holds a "cacheSizeLastRow" row is
    // recounted once at open (the rows past that id are added to the stored size) and the row removed.
    uint64_t cacheSize() const { return m_cacheSize.load(); }
    // Whether the file could be opened at all; without it every lookup misses and nothing is stored.
    bool hasDatabase() const { return static_cast<bool>(m_database); }

    // The maintenance timer's work: refreshes the recorded rows' access dates, then trims when over the maximum.
    void updateCaches();
    // Removes rows not read for a day (of types beginning with the text; all rows for null), in table order, until
    // the running size is below the maximum, then compacts the file.
    void LRUCleanupForMimeType(const pf::String& mimeTypePrefix);

    // Decodes one row as copyCGImageForKey reads it (width, height, bpc, bpp, bpr, mimeType, bytes); null for a row
    // that is not a whole image of its type, never reading past the bytes.
    static std::shared_ptr<pf::BitmapImage> imageFromRow(int64_t width, int64_t height, int64_t bitsPerComponent,
        int64_t bytesPerPixel, int64_t bytesPerRow, const pf::String& mimeType, const pf::Data& bytes);
    // The stored row length of a raw image: the smallest multiple of 16 that holds 2 bytes per pixel.
    static int64_t rawBytesPerRow(int64_t width);
    // What SQLite keeps beside a cache file ("-wal", "-shm", "-journal"): part of the file, removed with it.
    static const std::vector<pf::String>& companionFileSuffixes();

private:
    friend class GVPersistentCacheTesting;

    // The remembered misses. A flat table of key hashes, probed in place beside a byte of each hash per slot, with
    // the keys' characters kept one after another in a few large chunks, one byte per character for a key wholly
    // below U+0100 (the escaped URLs that most keys are) and two for any other: asking for a key never seen mostly
    // reads one byte and no key, however many misses are remembered, and remembering one mostly allocates nothing
    // and never moves the keys already kept. Not thread-safe.
    class UnknownKeys {
    public:
        static uint32_t hashOf(const pf::String&);
        bool contains(const pf::String& key) const { return contains(key, hashOf(key)); }
        // The hash is hashOf(key), taken once by a caller that both looks the key up and remembers it.
        bool contains(const pf::String&, uint32_t hash) const;
        void insert(const pf::String& key) { insert(key, hashOf(key)); }
        void insert(const pf::String&, uint32_t hash);
        void erase(const pf::String&);
        size_t size() const { return m_count; }

    private:
        struct Slot {
            uint32_t hash { 0 };
            uint32_t entry { 0 }; // the key's index in m_entries plus 1; 0 for an empty slot
        };
        // Where a key's characters stand in m_chunks.
        struct Entry {
            uint32_t chunk { 0 };
            uint32_t offset { 0 }; // in bytes
            uint32_t length : 31 { 0 }; // in characters
            uint32_t wide : 1 { 0 }; // two bytes per character, as the string holds them
            size_t byteCount() const { return wide ? 2 * size_t { length } : length; }
        };
        struct Chunk {
            std::unique_ptr<uint8_t[]> bytes;
            size_t size { 0 };
            size_t capacity { 0 };
        };
        // A slot's mark: nonzero, from hash bits above those that pick the slot in any table below 2^25 slots.
        static uint8_t markOf(uint32_t hash) { return static_cast<uint8_t>(0x80 | hash >> 25); }
        // The slot holding the key, or m_slots.size() when none does.
        size_t find(const pf::String&, uint32_t hash) const;
        bool holds(const Entry&, const std::u16string& characters) const;
        void place(Slot);
        void grow();
        // Room for the entry's bytes at the end of the last chunk, or in a new one when they do not fit; fills in
        // where they stand and answers where to write them.
        static uint8_t* append(std::vector<Chunk>& chunks, Entry&);
        // Drops the characters of erased keys once they are half of those kept.
        void compact();

        std::vector<Slot> m_slots; // a power of two in size, at most three quarters full
        std::vector<uint8_t> m_marks; // one per slot, 0 for an empty one
        std::vector<Entry> m_entries;
        std::vector<uint32_t> m_freeEntries; // indexes in m_entries left by erased keys
        std::vector<Chunk> m_chunks; // each filled up to its capacity, never beyond
        size_t m_storedBytes { 0 };
        size_t m_erasedBytes { 0 };
        size_t m_count { 0 };
    };

    GVPersistentCache(const pf::String& path, uint64_t maxSize);
    void open();
    bool createStorageForDb();
    void reopenEmpty();
    bool insertEncodedImage(const pf::Data& encoded, const pf::BitmapImage&, const pf::String& key,
        const pf::String& mimeType, double scale);
    bool insertRow(const pf::String& sql, const pf::Array& arguments, const pf::String& key, uint64_t length);
    // The query's text arguments are the key, then the type when one is given.
    pf::Data readData(const pf::String& key, const pf::String& sql, const pf::String* mimeType);
    // Runs the work as one transaction; the size it answers from the running size (none: unchanged) becomes the
    // running size and is written into the "cacheSize" row in the same transaction. When the transaction fails (it
    // throws), the running size stays as it was.
    void runSizeTransaction(const std::function<std::optional<uint64_t>(uint64_t size)>& work);
    // The stored size, plus the sizes of the rows past the largest row id it counts in a file that records it.
    uint64_t readCacheSize();
    void sizeCleanup() { }
    void requestSizeCleanup();
    // Runs "<prefix> (?,?...)" over the ids in chunks below SQLite's parameter limit; leading arguments go first.
    void runForIds(const pf::String& prefix, const pf::Array& leading, const std::vector<int64_t>& ids);
    void deleteRowsWithSizes(const pf::String& selectSql, const pf::Array& arguments);

    // Also answers the insert count at the moment of the look-up and the key's hash, for unknownKeysAddObject.
    bool unknownKeysContainsObject(const pf::String&, uint64_t& insertsNow, uint32_t& hash);
    void unknownKeysAddObject(const pf::String&, uint64_t insertsSeenAtStart, uint32_t hash);
    void unknownKeysRemoveObject(const pf::String&);
    uint64_t insertCount();
    void accessedIdsAddObject(int64_t);

    pf::String m_path;
    uint64_t m_maxSize;
    std::shared_ptr<GVDatabaseHandle> m_database;
    std::unique_ptr<GVAdminTable> m_admin;
    std::atomic<uint64_t> m_cacheSize { 0 };

    pf::Lock m_accessedIdsLock;
    std::unordered_set<int64_t> m_accessedIds;
    pf::Lock m_unknownKeysLock;
    UnknownKeys m_unknownKeys;
    uint64_t m_insertCount { 0 }; // under m_unknownKeysLock

    std::shared_ptr<pf::dispatch::RunLoopTimer> m_scanTimer;
    pf::Lock m_sizeCleanupLock;
    std::shared_ptr<pf::dispatch::RunLoopTimer> m_sizeCleanupTimer;
};
