#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/persistence/Predicate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pf {

class AttributeDescription;
class EntityDescription;
class FetchRequest;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class RelationshipDescription;

// The store type of the SQLite store, the one store type there is.
inline constexpr const char* SQLiteStoreType = "SQLite";

// Options of PersistentStoreCoordinator::addPersistentStore.
// A dictionary of SQLite pragmas run on every connection, e.g. {"journal_mode": "WAL"} (the default journal mode).
// Names and values must be identifiers or integers; anything else fails the add.
inline constexpr const char* SQLitePragmasOption = "SQLitePragmasOption";
// Accepted for callers; a store whose model hash differs is refused either way (there is no migration).
inline constexpr const char* MigratePersistentStoresAutomaticallyOption = "MigratePersistentStoresAutomaticallyOption";
inline constexpr const char* InferMappingModelAutomaticallyOption = "InferMappingModelAutomaticallyOption";
// Accepted for callers; files carry no protection class here.
inline constexpr const char* PersistentStoreFileProtectionKey = "PersistentStoreFileProtectionKey";
inline constexpr const char* FileProtectionNone = "FileProtectionNone";
// A read-only store writes nothing in or beside its file (no "-wal" or "-shm" appears), keeps the file's journal
// mode, reads commits still in an existing write-ahead log, and refuses a file that is not a store yet.
inline constexpr const char* ReadOnlyPersistentStoreOption = "ReadOnlyPersistentStoreOption";
inline constexpr const char* PersistentStoreUbiquitousContentNameKey = "PersistentStoreUbiquitousContentNameKey";
inline constexpr const char* PersistentStoreUbiquitousContentURLKey = "PersistentStoreUbiquitousContentURLKey";

// Keys the store keeps in its metadata beside those its owners set.
inline constexpr const char* StoreUUIDKey = "StoreUUID";
inline constexpr const char* StoreTypeKey = "StoreType";
inline constexpr const char* StoreModelVersionHashKey = "ModelVersionHash";

// A SQLite file holding the objects of one model (see SQLSchema.h for the layout). A store is made and used by
// its coordinator; every operation below the public properties runs under the coordinator's lock.
class PersistentStore : public Object {
public:
    ~PersistentStore() override;

    const String& type() const { return m_type; }
    const String& configurationName() const { return m_configurationName; }
    const URL& url() const { return m_url; }
    const Dictionary& options() const { return m_options; }
    // The store's uuid, written when the file is created.
    const String& identifier() const { return m_identifier; }
    bool isReadOnly() const { return m_isReadOnly; }
    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const { return m_coordinator.lock(); }

    String className() const override { return "PersistentStore"; }
    String description() const override;

    // ---- Used by the coordinator and the contexts, under the coordinator's lock. ----

    static std::shared_ptr<PersistentStore> open(const std::shared_ptr<PersistentStoreCoordinator>&,
        const std::shared_ptr<ManagedObjectModel>&, const String& configurationName, const URL&,
        const Dictionary& options, ErrorRef*);
    // Reads the metadata of the store file without adding it anywhere.
    static std::optional<Dictionary> readMetadata(const URL&, ErrorRef*);

    const Dictionary& metadata() const { return m_metadata; }
    // Written with the next save; the store's own keys cannot be changed.
    void setMetadata(const Dictionary&);
    bool hasUnsavedMetadata() const { return m_metadataDirty; }

    // One id instance per row.
    ManagedObjectIDRef objectID(const EntityDescription&, int64_t primaryKey);

    struct Row {
        int64_t primaryKey { 0 };
        int64_t version { 0 };
        // By attribute index. Rows read from the store also carry, after the attributes, one int64 per relationship
        // (by relationship index): the to-one key, 0 when empty or to-many.
        std::vector<Value> attributes;
        std::vector<int64_t> toOneKeys; // rows to write: by relationship index; 0 when empty or to-many
        // Rows read from the store keep their non-empty text, binary and archived columns as stored until first
        // asked for: a fetch hands out many objects of which only a few columns are read. The bit of an
        // attribute's stored slot is set while its value waits here (its place in attributes holds none); the
        // buffer holds, by slot, an offset and a length (uint32 each), then the bytes.
        uint64_t pendingColumns { 0 };
        std::string storedColumns;
    };
    // The value of a pending column of a row read from the store.
    static Value storedValue(const std::string& storedColumns, const AttributeDescription&);
    // Turns every pending column of the row into its value.
    static void decodeStoredColumns(Row&, const EntityDescription&);

    // A fetch request turned into SQL. What the SQL cannot express is left to the caller: residualPredicate must
    // still be evaluated on the objects, and sortInMemory means ORDER BY does not give the requested order.
    struct FetchPlan {
        const EntityDescription* entity { nullptr };
        // The statement's text in UTF-8, as SQLite takes it: a kept plan is not converted again on every fetch.
        std::string fromAndWhere; // FROM ... [joins] [WHERE ...]
        std::vector<Value> bindings;
        std::string orderBy; // ORDER BY ... or empty
        PredicateRef residualPredicate;
        bool sortInMemory { false };
        bool isComplete() const { return !residualPredicate && !sortInMemory; }
    };
    FetchPlan planFetch(const FetchRequest&, const EntityDescription&);

    // limit 0: none. A null return value is a failure (the error is set).
    // needsValues(key) false: the row comes back with its key only (the caller holds its values already).
    std::optional<std::vector<Row>> fetchRows(const FetchPlan&, uint64_t limit, uint64_t offset,
        const std::function<bool(int64_t key)>& needsValues, ErrorRef*);
    std::optional<std::vector<int64_t>> fetchKeys(const FetchPlan&, uint64_t limit, uint64_t offset, ErrorRef*);
    std::optional<uint64_t> count(const FetchPlan&, ErrorRef*);
    // Plain columns (attribute or to-one names) of every matching row; to-ones come back as object ids.
    std::optional<std::vector<std::vector<Value>>> fetchColumns(const FetchPlan&, const std::vector<String>& properties,
        bool distinct, uint64_t limit, uint64_t offset, ErrorRef*);

    // A column's value as SQLite holds it: its storage class (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
    // SQLITE_BLOB or SQLITE_NULL) and contents, text in UTF-8.
    struct StoredValue {
        int storageClass { 5 };
        int64_t integer { 0 };
        double real { 0 };
        std::string bytes;
    };
    struct ScannedRow {
        int64_t primaryKey { 0 };
        std::vector<StoredValue> values; // by the order of the attributes asked for
        uint64_t conditions { 0 }; // bit i: the row meets conditions[i]
    };
    static constexpr size_t maximumScanConditions = 64;
    // One read of the rows a plan selects, in no set order, for a caller that answers several questions about the
    // same rows: each row's key, the stored values of the attributes, and whether it meets each condition (a plan
    // of the same entity), which SQLite decides exactly as it would in that plan's own WHERE clause. A null return
    // with no error: the plans cannot be read so (not complete, joined, or too many conditions).
    std::optional<std::vector<ScannedRow>> scanRows(const FetchPlan&, const std::vector<const AttributeDescription*>&,
        const std::vector<FetchPlan>& conditions, ErrorRef*);

    // nullopt with no error: no such row.
    std::optional<Row> loadRow(const EntityDescription&, int64_t primaryKey, ErrorRef*);
    // The destination rows of a to-many relationship, in its order.
    std::optional<std::vector<Row>> loadToMany(const RelationshipDescription&, int64_t ownerKey, ErrorRef*);

    // A save is one transaction: begin, allocate keys, read versions, write, commit (or roll back).
    bool beginSave(ErrorRef*);
    bool commitSave(ErrorRef*);
    void rollbackSave();
    int64_t allocatePrimaryKey(const EntityDescription&, ErrorRef*);
    // nullopt with no error: the row is gone.
    std::optional<int64_t> rowVersion(const EntityDescription&, int64_t primaryKey, ErrorRef*);
    bool insertRow(const EntityDescription&, const Row&, ErrorRef*);
    // Writes the attributes and to-one keys of the given indexes and sets the version.
    bool updateRow(const EntityDescription&, const Row&, const std::vector<size_t>& attributeIndexes,
        const std::vector<size_t>& toOneIndexes, ErrorRef*);
    bool replaceToMany(
        const RelationshipDescription&, int64_t ownerKey, const std::vector<int64_t>& targets, ErrorRef*);
    // Removes the row, its links and every link and to-one key that points at it.
    bool deleteRow(const EntityDescription&, int64_t primaryKey, ErrorRef*);
    bool writeMetadata(ErrorRef*);
    // Called by the coordinator when it lets the store go. A read-only store that goes after that leaves its
    // connection to the next read-only open of the same unchanged file (a probe that adds and removes the store is
    // mostly followed by the real open): the file is opened and its schema read once.
    void didRemoveFromCoordinator() { m_isRemoved = true; }

    struct Connection;
    struct IDArena;
    struct ReadOnlyFileState;
    PersistentStore(const String& configurationName, const URL&, const Dictionary& options);

private:
    // A read-only store's connection is opened afresh, between transactions, once the file or its write-ahead log
    // has changed since it was opened.
    void refreshReadOnlyConnection();
    std::optional<std::vector<Row>> fetchSortedRows(const FetchPlan&, uint64_t limit, uint64_t offset,
        const std::function<bool(int64_t key)>& needsValues, ErrorRef*);

    String m_type { SQLiteStoreType };
    String m_configurationName;
    URL m_url;
    Dictionary m_options;
    String m_identifier;
    bool m_isReadOnly { false };
    bool m_isRemoved { false };
    std::weak_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<ManagedObjectModel> m_model;
    Dictionary m_metadata;
    bool m_metadataDirty { false };
    std::unique_ptr<Connection> m_connection;
    std::vector<std::pair<String, String>> m_pragmas;
    std::unique_ptr<ReadOnlyFileState> m_readOnlyFileState; // of a read-only store: the files when last opened
    std::shared_ptr<const String> m_sharedIdentifier;
    std::weak_ptr<PersistentStore> m_weakSelf;
    std::shared_ptr<IDArena> m_idArena;
    // Keys are dense from 1, so most ids sit in a vector by key; the map takes the rest.
    struct ObjectIDTable {
        std::vector<ManagedObjectIDRef> dense;
        std::unordered_map<int64_t, ManagedObjectIDRef> sparse;
    };
    std::unordered_map<const EntityDescription*, ObjectIDTable> m_objectIDs;
    const EntityDescription* m_lastIDEntity { nullptr };
    ObjectIDTable* m_lastIDTable { nullptr }; // of m_lastIDEntity; map nodes stay put
    std::unordered_map<const EntityDescription*, int64_t> m_nextKeys; // during a save
    // The INSERT text of each entity, built once: large imports insert rows by the hundred thousand.
    std::unordered_map<const EntityDescription*, std::string> m_insertStatements;
};

using PersistentStoreRef = std::shared_ptr<PersistentStore>;

} // namespace pf
