/*
 * Keeps the rows of one store in an SQLite file: it opens or creates the file, turns fetch
 * requests into SQL, reads rows and writes changes. open() gives the store its connection and
 * metadata; planFetch() makes a FetchPlan, which the fetch, count and scan methods run through the
 * connection's cache of prepared statements. A save runs from beginSave() through
 * allocatePrimaryKey() and the row writers to commitSave() or rollbackSave(). Fetches and loads on
 * a read-only store first reopen the file if it has changed. The connection has no lock of its
 * own, so callers must hold the coordinator's.
 */
#include "platform/persistence/PersistentStore.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/UUID.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/persistence/PersistenceError.h"
#include "platform/persistence/PredicateSQL.h"
#include "platform/persistence/SQLSchema.h"
#include "platform/plist/PropertyList.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace pf {

// The low byte of an SQLite code is its primary code, with detail above it: 267 & 0xff is 11,
// SQLITE_CORRUPT, so it counts as a damaged file. The user info keeps the full code. Call this
// right after the failure, because sqlite3_errmsg() describes the connection's latest call.
static ErrorRef sqliteError(sqlite3* db, int code, const String& what)
{
    int primary = code & 0xff;
    int64_t errorCode = (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) ? FileReadCorruptFileError
                                                                                : PersistentStoreOperationError;
    String message = db ? String(sqlite3_errmsg(db)) : String(sqlite3_errstr(code));
    return Error::make(PersistenceErrorDomain, errorCode,
        { { LocalizedDescriptionKey, what + ": " + message },
            { SQLiteErrorCodeKey, Value(static_cast<int64_t>(code)) } });
}

static ErrorRef storeError(int64_t code, const String& description)
{
    return Error::make(PersistenceErrorDomain, code, { { LocalizedDescriptionKey, description } });
}

// One SQLite connection with a cache of prepared statements.
struct PersistentStore::Connection {
    sqlite3* db { nullptr };
    // Keyed by the full SQL text and finalised by the destructor. There is one statement per text,
    // so preparing the same text again while its rows are still being read rewinds it under the
    // reader.
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    // The text of the fixed statements per entity or relationship, made once.
    std::unordered_map<const void*, std::string> fixedSQL;
    // The column list of each entity's rows, made once: every fetch of objects selects it.
    std::unordered_map<const void*, std::string> rowColumnLists;
    // Per entity: its rows by a bound list of keys.
    std::unordered_map<const void*, std::string> rowsByKeySQL;
    // Fetch plans by the shape of their request: a request repeated with other constants is neither translated nor
    // resolved again, only bound.
    struct KeptPlan {
        std::optional<PredicateSQL::ReusableTranslation> translation; // none: no predicate to bind
        std::string fromAndWhere;
        std::string orderBy;
        bool sortInMemory { false };
    };
    std::unordered_map<std::string, KeptPlan> plans;
    // When this many plans are kept, planFetch() drops them all before it adds another.
    static constexpr size_t keptPlanLimit = 512;

    // The owner's address is the whole key, so an owner can have one fixed text only: loadRow()
    // uses the entity, loadToMany() the relationship. make() runs the first time alone. The
    // returned reference stays valid as the map grows, since its nodes do not move.
    template <typename Make> const std::string& sqlFor(const void* owner, Make&& make)
    {
        auto it = fixedSQL.find(owner);
        if (it == fixedSQL.end())
            it = fixedSQL.emplace(owner, make()).first;
        return it->second;
    }

    // Statements are finalised before the close, since sqlite3_close_v2() keeps a connection
    // alive, and its file open, while any statement remains.
    ~Connection()
    {
        for (auto& [sql, statement] : statements)
            sqlite3_finalize(statement);
        // A failed open can leave a handle too, and it has to be closed like any other.
        if (db)
            sqlite3_close_v2(db);
    }

    // Answers the cached statement for this text, rewound and with its parameters empty, or
    // compiles and caches a new one. On failure it returns null, sets the error and caches
    // nothing.
    sqlite3_stmt* prepare(const std::string& sql, ErrorRef* error)
    {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            // A reset alone keeps the old bindings. Once cleared, a parameter that is not bound
            // again reads as NULL, which fetchSortedRows() relies on for its last chunk.
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* statement = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long, which changes
        // where it takes the memory from.
        int result = sqlite3_prepare_v3(
            db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (result != SQLITE_OK) {
            setError(error, sqliteError(db, result, "Cannot prepare a statement"));
            return nullptr;
        }
        statements.emplace(sql, statement);
        return statement;
    }

    bool execute(const std::string& sql, ErrorRef* error)
    {
        char* message = nullptr;
        int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message is freed unread, as sqliteError() takes the text from the connection.
        // Freeing null does nothing.
        sqlite3_free(message);
        if (result != SQLITE_OK) {
            setError(error, sqliteError(db, result, "Cannot run a statement"));
            return false;
        }
        return true;
    }
};

// What lies beside a store file when a read-only connection is opened, to tell when it must be opened afresh.
struct PersistentStore::ReadOnlyFileState {
    bool exists { false };
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    struct timespec modified { };
    bool hasWriteAheadLog { false };

    // A missing file leaves the defaults, with exists false, so its later appearance makes the
    // states differ.
    static PersistentStore::ReadOnlyFileState of(const String& path)
    {
        PersistentStore::ReadOnlyFileState state;
        struct stat info;
        std::string file = path.utf8();
        if (stat(file.c_str(), &info) == 0) {
            state.exists = true;
            state.device = info.st_dev;
            state.inode = info.st_ino;
            state.size = info.st_size;
            state.modified = info.st_mtim;
        }
        // This decides how readOnlyURI() opens the file. A log that appears or goes makes the
        // states differ even when the main file is untouched.
        state.hasWriteAheadLog = stat((file + "-wal").c_str(), &info) == 0;
        return state;
    }

    // Device and inode catch a file replaced by one of equal size and time. The log's own size and
    // time are left out: a connection opened beside a log reads new commits through it without
    // being reopened.
    bool operator==(const PersistentStore::ReadOnlyFileState& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && hasWriteAheadLog == other.hasWriteAheadLog;
    }
};

// Parameter indexes start at 1. Kinds without a case of their own, none among them, bind NULL.
static void bindValue(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Int64:
        sqlite3_bind_int64(statement, index, value.int64Value());
        break;
    case Value::Kind::UInt64:
        // Keys and counts above INT64_MAX do not occur; clamp rather than wrap.
        sqlite3_bind_int64(statement, index, value.int64Value());
        break;
    case Value::Kind::Double:
        sqlite3_bind_double(statement, index, value.doubleValue());
        break;
    case Value::Kind::Date:
        // A date is stored as a floating-point number of seconds from the reference date;
        // appendColumn() makes the Date from the same number.
        sqlite3_bind_double(statement, index, value.dateValue().timeIntervalSinceReferenceDate());
        break;
    case Value::Kind::String: {
        std::string text = value.stringValue().utf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local string is gone at the
        // end of this block, before the statement runs.
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Data: {
        const Data& data = value.dataValue();
        // Binding a null pointer would store NULL. A pointer to an empty literal with length 0
        // stores an empty blob, so empty data stays distinct from none.
        sqlite3_bind_blob(statement, index, data.size() ? data.bytes() : reinterpret_cast<const uint8_t*>(""),
            static_cast<int>(data.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

// The start index lets several groups of values follow each other in one statement, as in
// insertRow() and updateRow().
static void bindAll(sqlite3_stmt* statement, const std::vector<Value>& values, int first = 1)
{
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(statement, first + static_cast<int>(i), values[i]);
}

// Stored text is mostly ASCII, which widens straight into the string's buffer; the rest takes the UTF-8 decoder.
static String textValue(const char* text, size_t size)
{
    // Any byte of 0x80 or above leaves its top bit in the result, so one pass without branches
    // settles the question. The two bytes of "é", C3 and A9, send the text to the decoder.
    unsigned bits = 0;
    for (size_t i = 0; i < size; ++i)
        bits |= static_cast<unsigned char>(text[i]);
    if (bits < 0x80)
        return String(std::u16string(text, text + size));
    return String(std::string_view(text, size));
}

// Appends the column's value, made in place: a fetch reads every column of every row. The column is looked up once
// and its type and contents read from the value: each column call of the statement checks the statement again. The
// value is read at once, under the coordinator's lock, and store connections have no SQLite mutex (NOMUTEX), so
// reading it through the value calls is as safe as through the column calls.
static void appendColumn(std::vector<Value>& values, sqlite3_stmt* statement, int column, AttributeType type)
{
    sqlite3_value* stored = sqlite3_column_value(statement, column);
    if (type == AttributeType::String) {
        // Null for a NULL column; no type check needed.
        auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
        if (!text)
            values.emplace_back();
        else
            values.emplace_back(textValue(text, static_cast<size_t>(sqlite3_value_bytes(stored))));
        return;
    }
    // NULL is sorted out before the switch, because the integer and double calls would turn it
    // into 0.
    if (sqlite3_value_type(stored) == SQLITE_NULL) {
        values.emplace_back();
        return;
    }
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        values.emplace_back(static_cast<int64_t>(sqlite3_value_int64(stored)));
        break;
    case AttributeType::Boolean:
        values.emplace_back(sqlite3_value_int64(stored) != 0);
        break;
    case AttributeType::Double:
    case AttributeType::Float:
        values.emplace_back(sqlite3_value_double(stored));
        break;
    case AttributeType::Date:
        values.emplace_back(Date(sqlite3_value_double(stored)));
        break;
    case AttributeType::Binary: {
        // The pointer is fetched before the size, the order SQLite asks for, since fetching the
        // contents may convert the value and change its length.
        const void* bytes = sqlite3_value_blob(stored);
        values.emplace_back(Data(bytes, sqlite3_value_bytes(stored)));
        break;
    }
    case AttributeType::Transformable: {
        const void* bytes = sqlite3_value_blob(stored);
        Data data(bytes, sqlite3_value_bytes(stored));
        values.push_back(PropertyList::valueFromData(data));
        break;
    }
    // Even an unknown type adds a value, so that positions in the vector keep matching the
    // columns.
    default:
        values.emplace_back();
        break;
    }
}

static std::string q(const String& identifier)
{
    return SQLSchema::quoted(identifier).utf8();
}

// Spaces, quotes and semicolons are refused, because openStoreConnection() puts the value into the
// SQL text as it is. "WAL" and "-2000" pass; an empty text, "1.5" and anything above 64 characters
// do not.
static bool isPragmaWord(const String& text)
{
    if (text.isEmpty() || text.length() > 64)
        return false;
    for (uint64_t i = 0; i < text.length(); ++i) {
        char16_t c = text.characterAt(i);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

PersistentStore::PersistentStore(const String& configurationName, const URL& url, const Dictionary& options)
    : m_configurationName(configurationName)
    , m_url(url)
    , m_options(options)
{
}

// The connection a removed read-only store left (see didRemoveFromCoordinator), until the next read-only open of
// its file takes it. It keeps its prepared statements, which depend on the SQL text alone; what it kept by entity
// is dropped, as the next store may have another model.
struct ParkedConnection {
    // Guards all the members below.
    std::mutex mutex;
    String path;
    std::vector<std::pair<String, String>> pragmas;
    PersistentStore::ReadOnlyFileState state;
    std::unique_ptr<PersistentStore::Connection> connection;

    static ParkedConnection& shared()
    {
        // The object is never deleted, so a store destroyed while the process exits can still
        // reach it.
        static auto* parked = [] {
            auto* created = new ParkedConnection;
            // A process started afresh has no connection to hand on.
            testing::registerSharedInstanceReset("PersistentStore.parkedConnection", [created] {
                // Declared before the guard and therefore destroyed after it, so the connection
                // closes with the mutex released.
                std::unique_ptr<PersistentStore::Connection> dropped;
                std::lock_guard lock(created->mutex);
                dropped = std::move(created->connection);
            });
            return created;
        }();
        return *parked;
    }
};

// Parks the connection of a removed read-only store for takeParkedConnection(). When one of the
// conditions fails, the connection stays in its member and closes with the store.
PersistentStore::~PersistentStore()
{
    // Only an immutable connection (no write-ahead log beside the file) waits: it holds no lock and no shared
    // index, so keeping it open changes nothing for the app that owns the file.
    if (!m_isReadOnly || !m_isRemoved || !m_connection || !m_readOnlyFileState || m_readOnlyFileState->hasWriteAheadLog
        || !sqlite3_get_autocommit(m_connection->db))
        return;
    // A busy statement has been stepped and not yet reset, so a read is still going on and the
    // connection cannot be handed on.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(m_connection->db, nullptr); statement;
         statement = sqlite3_next_stmt(m_connection->db, statement)) {
        if (sqlite3_stmt_busy(statement))
            return;
    }
    // These maps are keyed by the addresses of descriptions. A later model could have another
    // entity at the same address and would then get the wrong SQL or plan.
    m_connection->fixedSQL.clear();
    m_connection->rowColumnLists.clear();
    m_connection->rowsByKeySQL.clear();
    m_connection->plans.clear();
    auto& parked = ParkedConnection::shared();
    // One connection waits at a time. The one it replaces is closed when this variable goes, after
    // the guard below has released the mutex.
    std::unique_ptr<Connection> replaced;
    std::lock_guard lock(parked.mutex);
    replaced = std::move(parked.connection);
    parked.path = m_url.path();
    parked.pragmas = m_pragmas;
    parked.state = *m_readOnlyFileState;
    parked.connection = std::move(m_connection);
}

// The parked connection when it was opened on this file as it still is, with the same pragmas; else none (and a
// parked connection of this path that is out of date is closed).
static std::unique_ptr<PersistentStore::Connection> takeParkedConnection(const String& path,
    const std::vector<std::pair<String, String>>& pragmas, PersistentStore::ReadOnlyFileState* openedState)
{
    auto& parked = ParkedConnection::shared();
    std::unique_ptr<PersistentStore::Connection> taken;
    {
        std::lock_guard lock(parked.mutex);
        // A connection parked for another path stays where it is.
        if (!parked.connection || parked.path != path)
            return nullptr;
        taken = std::move(parked.connection);
        if (parked.pragmas != pragmas || !(PersistentStore::ReadOnlyFileState::of(path) == parked.state))
            return nullptr; // closed on return, outside the lock
        *openedState = parked.state;
    }
    return taken;
}

String PersistentStore::description() const
{
    return "<PersistentStore: " + m_type + " " + m_url.absoluteString() + " (" + m_identifier + ")>";
}

// The metadata is a single row with the key 'plist' that holds a property list. Returns nullopt,
// with the error set, when the table or the row is missing or the contents are not usable.
static std::optional<Dictionary> readMetadataTable(PersistentStore::Connection& connection, ErrorRef* error)
{
    sqlite3_stmt* statement
        = connection.prepare("SELECT value FROM " + q(SQLSchema::metadataTableName()) + " WHERE key = 'plist'", error);
    if (!statement)
        return std::nullopt;
    int result = sqlite3_step(statement);
    if (result != SQLITE_ROW) {
        // A table without the row is reported as a damaged store; any other result is SQLite's own
        // failure.
        if (result == SQLITE_DONE)
            setError(error, storeError(FileReadCorruptFileError, "The store file has no metadata."));
        else
            setError(error, sqliteError(connection.db, result, "Cannot read the store metadata"));
        return std::nullopt;
    }
    // The bytes are taken before the reset, which ends the life of the pointer SQLite gave.
    Data data(sqlite3_column_blob(statement, 0), sqlite3_column_bytes(statement, 0));
    sqlite3_reset(statement);
    Value value = PropertyList::valueFromData(data);
    // The uuid is demanded here, because open() takes it as the store's identifier and
    // refreshReadOnlyConnection() recognises the store by it.
    if (!value.isDictionary() || !value.dictionaryValue()[StoreUUIDKey].isString()) {
        setError(error, storeError(FileReadCorruptFileError, "The store metadata is damaged."));
        return std::nullopt;
    }
    return value.dictionaryValue();
}

// A reader must leave another program's store as it found it. A plain read-only open of a WAL database makes
// "-wal" and "-shm" files beside it (and fails in a folder it cannot write), so the file is opened by URI:
// immutable while no write-ahead log exists (nothing beside the file is needed or made), and read-only through the
// existing log and index otherwise, so that commits not yet checkpointed are read too. The store reopens the
// connection when the files change (see refreshReadOnlyConnection), because an immutable connection never looks
// again by itself.
static std::string readOnlyURI(const String& path, const PersistentStore::ReadOnlyFileState& state)
{
    std::string uri = "file:";
    for (char c : path.utf8()) {
        // In a URI, "%" starts an escape, "?" the query and "#" the fragment, so each would cut or
        // change the path. The name "a#1.db" becomes "file:a%231.db?immutable=1" when there is no
        // log.
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else
            uri += c;
    }
    return uri + (state.hasWriteAheadLog ? "?mode=ro" : "?immutable=1");
}

static std::unique_ptr<PersistentStore::Connection> openConnection(
    const String& path, bool readOnly, ErrorRef* error, PersistentStore::ReadOnlyFileState* openedState = nullptr)
{
    auto connection = std::make_unique<PersistentStore::Connection>();
    // Every use of a store's connection runs under its coordinator's lock, so SQLite's own locking is not needed.
    int result;
    if (readOnly) {
        // The state is taken before the open. If the file changes between the two, the recorded
        // state is the older one, so the next refresh sees a difference and reopens.
        auto state = PersistentStore::ReadOnlyFileState::of(path);
        if (openedState)
            *openedState = state;
        result = sqlite3_open_v2(readOnlyURI(path, state).c_str(), &connection->db,
            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    } else
        result = sqlite3_open_v2(path.utf8().c_str(), &connection->db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open may still have made a handle that carries the message; sqliteError() falls
    // back to the code's general text when there is none. The handle is closed as the connection
    // goes out of scope.
    if (result != SQLITE_OK) {
        setError(error, sqliteError(connection->db, result, "Cannot open the store file"));
        return nullptr;
    }
    // From here on results carry the detailed codes, which sqliteError() reduces for its own
    // choice and passes on in full.
    sqlite3_extended_result_codes(connection->db, 1);
    // SQLite waits up to five seconds for another connection's lock before it reports the file as
    // busy.
    sqlite3_busy_timeout(connection->db, 5000);
    // SQL functions belong to one connection, so every newly opened one needs them before a
    // translated predicate can run on it.
    if (!PredicateSQL::registerFunctions(connection->db)) {
        setError(error, sqliteError(connection->db, SQLITE_ERROR, "Cannot register the predicate functions"));
        return nullptr;
    }
    return connection;
}

// A connection with the store's pragmas run on it.
static std::unique_ptr<PersistentStore::Connection> openStoreConnection(const String& path, bool readOnly,
    const std::vector<std::pair<String, String>>& pragmas, ErrorRef* error,
    PersistentStore::ReadOnlyFileState* openedState)
{
    auto connection = openConnection(path, readOnly, error, openedState);
    if (!connection)
        return nullptr;
    for (auto& [name, value] : pragmas) {
        // The name is quoted, but the value goes in bare, so the caller must have passed it
        // through isPragmaWord() as open() does.
        if (!connection->execute("PRAGMA " + q(name) + " = " + value.utf8(), error))
            return nullptr;
    }
    return connection;
}

// Swaps in a new connection when the file no longer matches the state recorded at the last open.
// It is called at the start of each fetch or load, before any statement is prepared, because the
// swap destroys the old connection's statements.
void PersistentStore::refreshReadOnlyConnection()
{
    // Autocommit is off inside a transaction. A swap would then lose the snapshot and destroy the
    // connection that a ReadTransaction still refers to, so the calls nested in a sorted fetch
    // return here.
    if (!m_isReadOnly || !m_connection || !sqlite3_get_autocommit(m_connection->db))
        return;
    // A statement that is still being stepped would be finalised under its reader.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(m_connection->db, nullptr); statement;
         statement = sqlite3_next_stmt(m_connection->db, statement)) {
        if (sqlite3_stmt_busy(statement))
            return;
    }
    String path = m_url.path();
    // The usual way out: an unchanged file costs the state check and no more.
    if (ReadOnlyFileState::of(path) == *m_readOnlyFileState)
        return;
    ReadOnlyFileState state;
    // On failure the old connection stays: it still answers from what it read before.
    auto fresh = openStoreConnection(path, true, m_pragmas, nullptr, &state);
    if (!fresh)
        return;
    // A file replaced by another store is not this store any more: its keys would name other objects.
    auto metadata = readMetadataTable(*fresh, nullptr);
    // Metadata that cannot be read also keeps the old connection, and the recorded state with it,
    // so the next call tries again.
    if (!metadata || (*metadata)[StoreUUIDKey].stringValue() != m_identifier)
        return;
    // The old connection's prepared statements and kept plans go with it. A FetchPlan holds its
    // own copies of the SQL text and can still be run.
    m_connection = std::move(fresh);
    *m_readOnlyFileState = state;
}

// Reads the metadata of a file without making a store of it: the connection is read-only, lives
// for this call alone, and no model is compared.
std::optional<Dictionary> PersistentStore::readMetadata(const URL& url, ErrorRef* error)
{
    if (!url.isFileURL()) {
        setError(error, storeError(PersistentStoreOpenError, "The store URL is not a file URL."));
        return std::nullopt;
    }
    String path = url.path();
    struct stat info;
    // Checked before the open, so that a missing file gets its own error code and not the one of a
    // failed statement. A folder is refused as well.
    if (stat(path.utf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(error, storeError(FileReadNoSuchFileError, "No store file at " + path));
        return std::nullopt;
    }
    auto connection = openConnection(path, true, error);
    if (!connection)
        return std::nullopt;
    return readMetadataTable(*connection, error);
}

// Checks the options, gets a connection, then either creates the tables in an empty file or
// compares the model hash of an existing store. On failure it returns null, and the half-made
// store goes together with its connection.
std::shared_ptr<PersistentStore> PersistentStore::open(const std::shared_ptr<PersistentStoreCoordinator>& coordinator,
    const std::shared_ptr<ManagedObjectModel>& model, const String& configurationName, const URL& url,
    const Dictionary& options, ErrorRef* error)
{
    if (!url.isFileURL()) {
        setError(error, storeError(PersistentStoreOpenError, "The store URL is not a file URL."));
        return nullptr;
    }
    // Pragma names and values cannot be bound as parameters, so only plain words and numbers pass.
    std::vector<std::pair<String, String>> pragmas;
    bool hasJournalMode = false;
    if (const Value* value = options.get(SQLitePragmasOption)) {
        if (!value->isDictionary()) {
            setError(error, storeError(PersistentStoreOptionError, "The SQLite pragmas option is not a dictionary."));
            return nullptr;
        }
        for (auto& [name, pragma] : value->dictionaryValue()) {
            // A value that is neither a string nor a number becomes an empty text, which
            // isPragmaWord() then refuses.
            String text = pragma.isString() ? pragma.stringValue()
                : pragma.isNumber()         ? String::number(pragma.int64Value())
                                            : String();
            if (!isPragmaWord(name) || !isPragmaWord(text)) {
                setError(error, storeError(PersistentStoreOptionError, "Unacceptable SQLite pragma: " + name));
                return nullptr;
            }
            if (name.equalsIgnoringCase("journal_mode"))
                hasJournalMode = true;
            pragmas.emplace_back(name, text);
        }
    }
    bool readOnly = options[ReadOnlyPersistentStoreOption].boolValue();
    if (readOnly) {
        // A reader keeps the file's own journal mode: changing it is a write.
        std::erase_if(pragmas, [](auto& pragma) { return pragma.first.equalsIgnoringCase("journal_mode"); });
    } else if (!hasJournalMode)
        pragmas.emplace(pragmas.begin(), "journal_mode", "WAL");

    auto store = std::make_shared<PersistentStore>(configurationName, url, options);
    store->m_coordinator = coordinator;
    store->m_model = model;
    store->m_isReadOnly = readOnly;
    store->m_pragmas = std::move(pragmas);
    // Made before the two attempts below, which fill it in. It stays null for a writable store.
    if (readOnly)
        store->m_readOnlyFileState = std::make_unique<ReadOnlyFileState>();
    if (readOnly)
        store->m_connection = takeParkedConnection(url.path(), store->m_pragmas, store->m_readOnlyFileState.get());
    if (!store->m_connection)
        store->m_connection
            = openStoreConnection(url.path(), readOnly, store->m_pragmas, error, store->m_readOnlyFileState.get());
    if (!store->m_connection)
        return nullptr;
    auto& connection = *store->m_connection;

    // A file without a single table counts as new. SQLite reads a file late, so one that is not a
    // database can pass the open and fail only when a statement needs its contents.
    sqlite3_stmt* tables = connection.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", error);
    if (!tables)
        return nullptr;
    int result = sqlite3_step(tables);
    if (result != SQLITE_ROW) {
        setError(error, sqliteError(connection.db, result, "Cannot read the store file"));
        return nullptr;
    }
    bool isEmpty = sqlite3_column_int64(tables, 0) == 0;
    // The count stopped at its first row and would keep a read open; the reset ends it before the
    // tables are created.
    sqlite3_reset(tables);

    // This also finalises the model, so the relationships are resolved before createStatements()
    // goes through them below. It raises an exception for a model that does not pass the checks.
    String hash = model->versionHash();
    if (isEmpty) {
        if (store->m_isReadOnly) {
            setError(error, storeError(PersistentStoreOpenError, "A read-only store file must exist."));
            return nullptr;
        }
        store->m_identifier = UUID::create().string();
        store->m_metadata = { { StoreUUIDKey, store->m_identifier }, { StoreTypeKey, String(SQLiteStoreType) },
            { StoreModelVersionHashKey, hash } };
        // All tables and the metadata are made in one transaction. If any step fails, the file
        // stays without tables, and a later open treats it as new again.
        if (!connection.execute("BEGIN IMMEDIATE", error))
            return nullptr;
        bool ok = connection.execute(
            "CREATE TABLE " + q(SQLSchema::metadataTableName()) + " (key TEXT PRIMARY KEY, value BLOB)", error);
        if (ok)
            ok = connection.execute(
                "CREATE TABLE " + q(SQLSchema::keysTableName()) + " (entity TEXT PRIMARY KEY, max_key INTEGER)", error);
        // After a failure the remaining statements are skipped, so the error keeps telling of the
        // first one.
        for (auto& statement : SQLSchema::createStatements(*model)) {
            if (ok)
                ok = connection.execute(statement.utf8(), error);
        }
        if (ok)
            ok = store->writeMetadata(error);
        // A failed COMMIT is undone as well. The rollback gets no error to fill, so the cause of
        // the failure is not overwritten.
        if (!ok || !connection.execute("COMMIT", error)) {
            connection.execute("ROLLBACK", nullptr);
            return nullptr;
        }
    } else {
        // A database that has tables but no metadata table fails here, so a file made by some
        // other program is not taken for a store.
        auto metadata = readMetadataTable(connection, error);
        if (!metadata)
            return nullptr;
        // The hashes must match exactly, as nothing here converts the tables of one model into
        // those of another.
        if ((*metadata)[StoreModelVersionHashKey].stringValue() != hash) {
            setError(error,
                storeError(PersistentStoreIncompatibleModelError,
                    "The model used to open the store is incompatible with the one used to create the store."));
            return nullptr;
        }
        store->m_metadata = *metadata;
        store->m_identifier = (*metadata)[StoreUUIDKey].stringValue();
    }
    return store;
}

// Replaces the caller's entries in memory; commitSave() writes them with the next save. The uuid,
// type and model hash are put back from the store, so a caller can neither change nor lose them.
void PersistentStore::setMetadata(const Dictionary& metadata)
{
    Dictionary merged = metadata;
    merged.set(StoreUUIDKey, m_identifier);
    merged.set(StoreTypeKey, String(SQLiteStoreType));
    merged.set(StoreModelVersionHashKey, m_metadata[StoreModelVersionHashKey]);
    // Compared after the merge, so handing the same entries back without the three fixed keys does
    // not mark the metadata as changed.
    if (merged == m_metadata)
        return;
    m_metadata = merged;
    m_metadataDirty = true;
}

bool PersistentStore::writeMetadata(ErrorRef* error)
{
    ErrorRef encodeError;
    Data data = PropertyList::dataFromValue(m_metadata, PropertyList::Format::Binary, &encodeError);
    if (data.isNull()) {
        setError(error,
            Error::make(PersistenceErrorDomain, ValidationInvalidValueError,
                { { LocalizedDescriptionKey, String("The store metadata holds a value a property list cannot.") } }));
        return false;
    }
    // The key column is the primary key, so REPLACE overwrites the row and the table keeps a
    // single 'plist'.
    sqlite3_stmt* statement = m_connection->prepare(
        "INSERT OR REPLACE INTO " + q(SQLSchema::metadataTableName()) + " (key, value) VALUES ('plist', ?)", error);
    if (!statement)
        return false;
    bindValue(statement, 1, data);
    int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot write the store metadata"));
        return false;
    }
    m_metadataDirty = false;
    return true;
}

// The store keeps every id it hands out until it goes, so ids come from an arena that is freed as a whole once the
// last id (and the store) is gone: one allocation per thousand ids instead of one each.
struct PersistentStore::IDArena {
    static constexpr size_t chunkSize = 64 * 1024;
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    // Starting at a full chunk makes the first allocation create one, so chunks.back() is not
    // reached while the list is empty.
    size_t used { chunkSize };

    void* allocate(size_t size, size_t alignment)
    {
        // Blocks above a quarter of a chunk, 16 KiB, come from the heap, so they waste no chunk
        // space. deallocate() must apply the same test to know where a block came from.
        if (size > chunkSize / 4)
            return ::operator new(size);
        // Rounds up to the next multiple of the alignment, which must be a power of two: used 20
        // with alignment 8 gives 27 & ~7 = 24.
        used = (used + alignment - 1) & ~(alignment - 1);
        // The rest of the old chunk stays unused, and the new block starts at offset 0, which
        // new[] aligns for any ordinary type.
        if (used + size > chunkSize) {
            chunks.push_back(std::make_unique<std::byte[]>(chunkSize));
            used = 0;
        }
        void* block = chunks.back().get() + used;
        used += size;
        return block;
    }
    // Small blocks are not given back one by one; their memory goes when the arena does.
    void deallocate(void* block, size_t size)
    {
        if (size > chunkSize / 4)
            ::operator delete(block);
    }
};

namespace {
    // Allocations are made under the coordinator's lock; releases only touch the arena's reference count.
    template <typename T> struct IDArenaAllocator {
        using value_type = T;
        // allocate_shared() keeps a copy of the allocator beside each object, so every id holds
        // the arena, even after the store has gone, until its last strong and weak references are
        // released.
        std::shared_ptr<PersistentStore::IDArena> arena;

        explicit IDArenaAllocator(std::shared_ptr<PersistentStore::IDArena> owner)
            : arena(std::move(owner))
        {
        }
        // allocate_shared() converts the allocator to one for its own block type, which holds the
        // object and the counts together.
        template <typename U>
        IDArenaAllocator(const IDArenaAllocator<U>& other)
            : arena(other.arena)
        {
        }
        T* allocate(size_t count) { return static_cast<T*>(arena->allocate(count * sizeof(T), alignof(T))); }
        void deallocate(T* block, size_t count) { arena->deallocate(block, count * sizeof(T)); }
        template <typename U> bool operator==(const IDArenaAllocator<U>& other) const { return arena == other.arena; }
    };
}

// Answers the same instance for the same entity and key as long as the store lives, which lets
// other code compare ids by pointer. Small positive keys index a vector; all others go to a map.
ManagedObjectIDRef PersistentStore::objectID(const EntityDescription& entity, int64_t primaryKey)
{
    // m_lastIDTable points into m_objectIDs, so that container must leave its elements in place
    // when it grows.
    if (m_lastIDEntity != &entity) {
        // Fetches ask for ids of one entity row after row.
        m_lastIDTable = &m_objectIDs[&entity];
        m_lastIDEntity = &entity;
    }
    auto& table = *m_lastIDTable;
    // 16,777,216: this bounds the vector that a single high key can call for.
    constexpr int64_t denseLimit = 1 << 24;
    bool dense = primaryKey > 0 && primaryKey < denseLimit;
    if (dense) {
        // Grows to the key's slot or to double the size, whichever is more: from 1000 slots, key
        // 1000 gives 2000 slots and key 5000 gives 5001.
        if (static_cast<size_t>(primaryKey) >= table.dense.size())
            table.dense.resize(std::max<size_t>(static_cast<size_t>(primaryKey) + 1, table.dense.size() * 2));
        if (auto& id = table.dense[static_cast<size_t>(primaryKey)])
            return id;
    } else if (auto it = table.sparse.find(primaryKey); it != table.sparse.end())
        return it->second;
    // Done at the first id and not in the constructor, because shared_from_this() needs an owning
    // pointer to exist, and open() sets m_identifier only after construction.
    if (!m_sharedIdentifier) {
        m_sharedIdentifier = std::make_shared<const String>(m_identifier);
        m_weakSelf = std::static_pointer_cast<PersistentStore>(shared_from_this());
    }
    if (!m_idArena)
        m_idArena = std::make_shared<IDArena>();
    // The temporary number 0 makes the id permanent. The id refers to the store weakly, as the
    // store keeps its ids and a strong reference would keep both alive for ever.
    auto id = std::allocate_shared<ManagedObjectID>(
        IDArenaAllocator<ManagedObjectID>(m_idArena), entity, m_weakSelf, m_sharedIdentifier, primaryKey, 0);
    if (dense)
        table.dense[static_cast<size_t>(primaryKey)] = id;
    else
        table.sparse.emplace(primaryKey, id);
    return id;
}

// ---- Fetching ----

// The shape of a fetch request, which its plan depends on: the entity, the predicate's shape and the sort keys.
// False when the request's plan is not kept.
static bool appendRequestShape(const FetchRequest& request, const EntityDescription& entity, std::string& key)
{
    // The key is a run of raw bytes, compared within this process only, so the entity can enter as
    // its address. Limit and offset stay out, because they are added to the SQL after planning. On
    // false the key may be partly written.
    const EntityDescription* entityPointer = &entity;
    key.append(reinterpret_cast<const char*>(&entityPointer), sizeof entityPointer);
    if (auto& predicate = request.predicate()) {
        if (!PredicateSQL::appendShape(*predicate, key))
            return false;
    } else
        key += 'N';
    for (auto& descriptor : request.sortDescriptors()) {
        // The length goes before the text, so that neighbouring keys cannot run together: "ab"
        // with "c" differs from "a" with "bc".
        const auto& path = descriptor.key().characters();
        const size_t length = path.size();
        key += descriptor.ascending() ? 'A' : 'D';
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        key.append(reinterpret_cast<const char*>(path.data()), length * sizeof(char16_t));
    }
    return true;
}

// Turns a request into the parts of an SQL statement plus what has to be done in memory. A kept
// plan of the same shape gets only fresh bindings; otherwise the predicate and the sort keys are
// translated anew.
PersistentStore::FetchPlan PersistentStore::planFetch(const FetchRequest& request, const EntityDescription& entity)
{
    FetchPlan plan;
    plan.entity = &entity;
    std::string shape;
    const bool keep = m_connection && appendRequestShape(request, entity, shape);
    if (keep) {
        if (auto found = m_connection->plans.find(shape); found != m_connection->plans.end()) {
            const auto& kept = found->second;
            // A kept plan without a translation has nothing to bind, so it takes an empty list.
            // bindingsFor() may decline the new constants, and then the request is translated from
            // the start.
            auto bindings = kept.translation ? PredicateSQL::bindingsFor(*request.predicate(), *kept.translation)
                                             : std::optional<std::vector<Value>>(std::vector<Value>());
            if (bindings) {
                // residualPredicate is left empty, as only plans without one are kept.
                plan.fromAndWhere = kept.fromAndWhere;
                plan.bindings = std::move(*bindings);
                plan.orderBy = kept.orderBy;
                plan.sortInMemory = kept.sortInMemory;
                return plan;
            }
        }
    }
    auto resolver = SQLKeyPathResolver::create(entity);
    resolver->setStoreIdentifier(m_identifier);
    String where;
    bool reusable = keep;
    std::optional<PredicateSQL::ReusableTranslation> reusableTranslation;
    if (auto& predicate = request.predicate()) {
        // An always-true predicate leaves the clause out altogether, while an always-false one
        // becomes "0", which no row meets.
        if (predicate->kind() == Predicate::Kind::True) {
        } else if (predicate->kind() == Predicate::Kind::False)
            where = "0";
        else {
            auto translation = PredicateSQL::translate(predicate, *resolver);
            if (reusable) {
                reusableTranslation = PredicateSQL::reusableTranslation(*predicate, translation, *resolver);
                reusable = reusableTranslation.has_value();
            }
            // A bare "1" filters nothing, so it is dropped; the plan's bindings and residual
            // predicate are taken all the same.
            if (translation.whereClause != "1")
                where = translation.whereClause;
            plan.bindings = std::move(translation.bindings);
            plan.residualPredicate = translation.residual;
        }
    }
    String orderBy;
    for (auto& descriptor : request.sortDescriptors()) {
        auto reference = resolver->resolveValue(descriptor.key());
        if (!reference) {
            // One sort key that SQL cannot express drops the whole ORDER BY, and sortInMemory
            // tells the caller that ordering is left to it.
            plan.sortInMemory = true;
            orderBy = String();
            break;
        }
        orderBy += String(orderBy.isEmpty() ? " ORDER BY " : ", ") + reference->expression
            + (descriptor.ascending() ? " ASC" : " DESC");
    }
    if (!plan.sortInMemory)
        plan.orderBy = orderBy.utf8();
    // The joins are asked for only now, after the predicate and the sort keys have been through
    // the resolver, so that those needed for either are in the text.
    String fromAndWhere = " FROM " + SQLSchema::quoted(SQLSchema::tableName(entity)) + " AS t0" + resolver->joins();
    if (!where.isEmpty())
        fromAndWhere += " WHERE " + where;
    plan.fromAndWhere = fromAndWhere.utf8();
    // A kept plan has no field for a residual predicate, so a plan with one would lose that filter
    // on reuse.
    if (reusable && !plan.residualPredicate) {
        auto& plans = m_connection->plans;
        // Everything goes at once; shapes still in use come back the next time they are planned.
        if (plans.size() >= Connection::keptPlanLimit)
            plans.clear();
        // The assignment also replaces a plan of the same shape whose bindings were declined
        // above.
        plans[shape] = { std::move(reusableTranslation), plan.fromAndWhere, plan.orderBy, plan.sortInMemory };
    }
    return plan;
}

// A limit of 0 means no limit. SQLite's grammar takes OFFSET only after a LIMIT, and a negative
// limit means none, so (0, 20) gives " LIMIT -1 OFFSET 20" and (10, 0) gives " LIMIT 10". Larger
// numbers are cut to INT64_MAX, as SQLite's integers are signed.
static std::string limitClause(uint64_t limit, uint64_t offset)
{
    if (!limit && !offset)
        return {};
    std::string clause = " LIMIT " + (limit ? std::to_string(std::min<uint64_t>(limit, INT64_MAX)) : std::string("-1"));
    if (offset)
        clause += " OFFSET " + std::to_string(std::min<uint64_t>(offset, INT64_MAX));
    return clause;
}

// The order is a contract with readRow(), which reads by position: key, version, the attributes,
// then the to-one keys. Every query whose rows go to readRow() must select exactly this list.
static std::string rowColumns(const EntityDescription& entity)
{
    std::string columns = "t0." + q(SQLSchema::primaryKeyColumn()) + ", t0." + q(SQLSchema::versionColumn());
    for (auto& attribute : entity.attributes())
        columns += ", t0." + q(SQLSchema::attributeColumn(*attribute));
    // To-many relationships have no column, as their links lie in tables of their own.
    for (auto& relationship : entity.relationships()) {
        if (!relationship->isToMany())
            columns += ", t0." + q(SQLSchema::toOneColumn(*relationship));
    }
    return columns;
}

// The value of a column's bytes as a row holds them; empty columns never wait (their values are made at once).
static Value valueOfStoredBytes(AttributeType type, const char* bytes, size_t size)
{
    switch (type) {
    case AttributeType::String:
        return textValue(bytes, size);
    case AttributeType::Binary:
        return Data(bytes, size);
    case AttributeType::Transformable:
        return PropertyList::valueFromData(Data(bytes, size));
    default:
        return Value();
    }
}

// Decodes one attribute from the buffer that readRow() made. The buffer starts with 8 bytes per
// slot, an offset and a size of 32 bits each, and the contents follow. With two slots the header
// takes 16 bytes, so "cat" alone in slot 1 has the entry (16, 3) at byte 8.
Value PersistentStore::storedValue(const std::string& storedColumns, const AttributeDescription& attribute)
{
    size_t slot = attribute.storedSlot();
    // SIZE_MAX marks an attribute that is not kept as bytes. A buffer too short for the slot's
    // header entry also gives none.
    if (slot == SIZE_MAX || storedColumns.size() < (slot + 1) * 8)
        return Value();
    // Copied out, because a string's buffer promises no alignment for 32-bit reads.
    uint32_t span[2];
    std::memcpy(span, storedColumns.data() + slot * 8, sizeof span);
    // Added as size_t, so that two large 32-bit numbers do not wrap and pass the test.
    if (size_t(span[0]) + span[1] > storedColumns.size())
        return Value();
    return valueOfStoredBytes(attribute.attributeType(), storedColumns.data() + span[0], span[1]);
}

// Makes the values of all columns that readRow() left as bytes, puts them in their places and
// frees the buffer. A second call finds no pending bits and returns at once.
void PersistentStore::decodeStoredColumns(Row& row, const EntityDescription& entity)
{
    if (!row.pendingColumns)
        return;
    for (auto& attribute : entity.attributes()) {
        size_t slot = attribute->storedSlot();
        // The test against 64 comes first, since a shift by 64 or more is undefined and the slot
        // may be SIZE_MAX. With pendingColumns 5, binary 101, slots 0 and 2 are decoded.
        if (slot < 64 && (row.pendingColumns >> slot & 1) && attribute->index() < row.attributes.size())
            row.attributes[attribute->index()] = storedValue(row.storedColumns, *attribute);
    }
    row.pendingColumns = 0;
    // Assigning a new string lets go of the buffer's memory, which clear() would keep.
    row.storedColumns = std::string();
}

// Reads the current row of a statement that selects rowColumns(). Text and byte columns are copied
// into one buffer and marked in pendingColumns, to be decoded when somebody needs them; the other
// columns become values now.
static PersistentStore::Row readRow(sqlite3_stmt* statement, const EntityDescription& entity)
{
    PersistentStore::Row row;
    row.primaryKey = sqlite3_column_int64(statement, 0);
    row.version = sqlite3_column_int64(statement, 1);
    int column = 2;
    row.attributes.reserve(entity.attributes().size() + entity.relationships().size());
    // The non-empty columns that wait as bytes, gathered first so that the row's buffer is made once.
    struct Kept {
        size_t slot;
        const char* bytes;
        size_t size;
    };
    // This array and the bits of pendingColumns both have room for 64 slots, so storedSlot() must
    // answer SIZE_MAX or a number below 64.
    Kept kept[64];
    size_t keptCount = 0;
    size_t keptBytes = 0;
    for (auto& attribute : entity.attributes()) {
        size_t slot = attribute->storedSlot();
        if (slot != SIZE_MAX) {
            sqlite3_value* stored = sqlite3_column_value(statement, column);
            const char* bytes = nullptr;
            // A string column is asked for text whatever its type, and gives null for NULL. The
            // other kinds need the check, so that a NULL is not taken for contents.
            if (attribute->attributeType() == AttributeType::String)
                bytes = reinterpret_cast<const char*>(sqlite3_value_text(stored));
            else if (sqlite3_value_type(stored) != SQLITE_NULL)
                bytes = static_cast<const char*>(sqlite3_value_blob(stored));
            size_t size = bytes ? static_cast<size_t>(sqlite3_value_bytes(stored)) : 0;
            // NULL, empty contents, and a column that would take the sum of sizes beyond 32 bits
            // go on to appendColumn() below, which makes the value at once.
            if (size > 0 && size <= UINT32_MAX - keptBytes) {
                kept[keptCount++] = { slot, bytes, size };
                keptBytes += size;
                row.pendingColumns |= uint64_t(1) << slot;
                // The empty place keeps later attributes at their positions until
                // decodeStoredColumns() fills it in.
                row.attributes.emplace_back();
                ++column;
                continue;
            }
        }
        appendColumn(row.attributes, statement, column++, attribute->attributeType());
    }
    // Every relationship takes a place after the attributes, but only a to-one has a column. A
    // to-many gets 0, and a NULL key reads as 0 too, which means no destination.
    for (auto& relationship : entity.relationships())
        row.attributes.push_back(
            Value(relationship->isToMany() ? int64_t(0) : sqlite3_column_int64(statement, column++)));
    if (keptCount) {
        // Only the header starts zeroed (a slot without a column reads as none); the bytes are appended as they are.
        size_t header = entity.storedSlotCount() * 8;
        auto& buffer = row.storedColumns;
        // Reserving the final size first means that neither the header nor the contents make the
        // buffer move.
        buffer.reserve(header + keptBytes);
        buffer.assign(header, '\0');
        for (size_t i = 0; i < keptCount; ++i) {
            // The buffer's size before the append is where the contents will start. With two
            // slots, "cat" and "mouse" get the spans (16, 3) and (19, 5).
            uint32_t span[2] = { static_cast<uint32_t>(buffer.size()), static_cast<uint32_t>(kept[i].size) };
            std::memcpy(buffer.data() + kept[i].slot * 8, span, sizeof span);
            buffer.append(kept[i].bytes, kept[i].size);
        }
    }
    return row;
}

// The reference lives as long as the connection, so it has to be taken after
// refreshReadOnlyConnection() and not held across the next call of it.
static const std::string& cachedRowColumns(PersistentStore::Connection& connection, const EntityDescription& entity)
{
    auto it = connection.rowColumnLists.find(&entity);
    if (it == connection.rowColumnLists.end())
        it = connection.rowColumnLists.emplace(&entity, rowColumns(entity)).first;
    return it->second;
}

// Keeps the statements of one fetch on one snapshot of the file when no transaction is open yet.
class ReadTransaction {
public:
    explicit ReadTransaction(PersistentStore::Connection& connection)
        : m_connection(connection)
    {
        // With a transaction already open, by a save or by an outer fetch, a second BEGIN would
        // fail. m_began then stays false, and the destructor leaves the outer transaction alone.
        if (sqlite3_get_autocommit(connection.db))
            m_began = run("BEGIN");
    }
    ~ReadTransaction()
    {
        if (m_began)
            run("COMMIT");
    }

    // Goes through prepare(), so BEGIN and COMMIT are compiled once per connection.
    bool run(const std::string& sql)
    {
        sqlite3_stmt* statement = m_connection.prepare(sql, nullptr);
        if (!statement)
            return false;
        int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        return result == SQLITE_DONE;
    }

private:
    // The connection must outlive this object. It does during a fetch, because a refresh never
    // swaps it while a transaction is open.
    PersistentStore::Connection& m_connection;
    bool m_began { false };
};

// Chooses among three ways: fetchSortedRows() for large ordered fetches, the key first for a
// single ordered row, and one statement for the rest. Where needsValues answers false the row
// carries its key alone, so the caller must have that object's values already. A missing function
// means that all rows are read whole.
std::optional<std::vector<PersistentStore::Row>> PersistentStore::fetchRows(const FetchPlan& plan, uint64_t limit,
    uint64_t offset, const std::function<bool(int64_t key)>& needsValues, ErrorRef* error)
{
    refreshReadOnlyConnection();
    auto& entity = *plan.entity;
    // A sort bounded to a few rows keeps only those while it runs, but it still decodes every column of every
    // candidate row. A few rows more still cost little carried whole.
    constexpr uint64_t fewRows = 16;
    const bool sorted = !plan.orderBy.empty();
    // An ordered fetch of 17 rows or more, or one without a limit, goes by keys; up to 16 are read
    // in one statement.
    if (sorted && (limit == 0 || limit > fewRows))
        return fetchSortedRows(plan, limit, offset, needsValues, error);
    if (sorted && limit == 1 && needsValues) {
        // The key alone first: the caller mostly holds that object's values already, and then the row's columns are
        // not read at all. Otherwise the row is read by its key, on the same snapshot as the key: the matching rows
        // are sorted once, not twice.
        ReadTransaction snapshot(*m_connection);
        auto keys = fetchKeys(plan, limit, offset, error);
        if (!keys)
            return std::nullopt;
        std::vector<Row> rows;
        if (keys->empty())
            return rows;
        if (!needsValues(keys->front())) {
            rows.emplace_back().primaryKey = keys->front();
            return rows;
        }
        // loadRow() answers nullopt both for a missing row and for a failure. The local error
        // tells them apart even when the caller passed no place for one.
        ErrorRef loadError;
        auto row = loadRow(entity, keys->front(), &loadError);
        if (loadError) {
            setError(error, loadError);
            return std::nullopt;
        }
        // One snapshot: the row is there. Should it be gone all the same, it is left out rather than handed on
        // without values.
        if (row)
            rows.push_back(std::move(*row));
        return rows;
    }
    std::string sql = "SELECT " + cachedRowColumns(*m_connection, entity) + plan.fromAndWhere
        + (sorted ? plan.orderBy : std::string()) + limitClause(limit, offset);
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    bindAll(statement, plan.bindings);
    std::vector<Row> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        // The key is column 0 of rowColumns(), so it can be asked about before any other column of
        // the row is read.
        int64_t key = sqlite3_column_int64(statement, 0);
        if (needsValues && !needsValues(key)) {
            Row row;
            row.primaryKey = key;
            rows.push_back(std::move(row));
        } else
            rows.push_back(readRow(statement, entity));
    }
    // Reset on failure too, since a statement left in progress would stop
    // refreshReadOnlyConnection() from ever swapping the connection.
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot fetch"));
        return std::nullopt;
    }
    return rows;
}

// An ordered fetch sorts the matching keys alone, then reads whole rows only where the caller needs values: a
// sort that carried every column of every row would cost several times the rows themselves.
std::optional<std::vector<PersistentStore::Row>> PersistentStore::fetchSortedRows(const FetchPlan& plan, uint64_t limit,
    uint64_t offset, const std::function<bool(int64_t key)>& needsValues, ErrorRef* error)
{
    // This must come before the transaction begins, because inside one it does nothing.
    refreshReadOnlyConnection();
    auto& entity = *plan.entity;
    ReadTransaction snapshot(*m_connection);
    auto keys = fetchKeys(plan, limit, offset, error);
    if (!keys)
        return std::nullopt;
    std::vector<Row> rows(keys->size());
    // The first place of each key whose row is wanted, and each place's next place of the same key (a key may match
    // more than once, through a join).
    constexpr size_t none = SIZE_MAX;
    std::unordered_map<int64_t, std::pair<size_t, size_t>> places; // first and last
    std::vector<size_t> nextPlace(keys->size(), none);
    std::vector<int64_t> toLoad;
    places.reserve(keys->size());
    // Builds one chain of places per wanted key. For the keys 7, 3, 7 the map holds 7 with places
    // (0, 2) and 3 with (1, 1), nextPlace[0] is 2, and toLoad is 7, 3, so each row is read once.
    for (size_t i = 0; i < keys->size(); ++i) {
        int64_t key = (*keys)[i];
        rows[i].primaryKey = key;
        if (auto it = places.find(key); it != places.end()) {
            nextPlace[it->second.second] = i;
            it->second.second = i;
            continue;
        }
        // A key that is not wanted enters neither the map nor toLoad, and its row keeps the key
        // alone. Should it come again, needsValues is asked again.
        if (needsValues && !needsValues(key))
            continue;
        places.emplace(key, std::pair { i, i });
        toLoad.push_back(key);
    }
    if (toLoad.empty())
        return rows;

    // A fixed number of marks per statement keeps one prepared statement for every chunk; the unused marks stay NULL
    // and match nothing.
    constexpr size_t chunkSize = 100;
    // The text is empty only the first time. It is kept on the connection and filled in place
    // through the reference.
    auto& select = m_connection->rowsByKeySQL.try_emplace(&entity).first->second;
    if (select.empty()) {
        select = "SELECT " + cachedRowColumns(*m_connection, entity) + " FROM " + q(SQLSchema::tableName(entity))
            + " AS t0 WHERE t0." + q(SQLSchema::primaryKeyColumn()) + " IN (?";
        for (size_t i = 1; i < chunkSize; ++i)
            select += ", ?";
        select += ")";
    }
    std::vector<bool> filled(rows.size(), false);
    for (size_t start = 0; start < toLoad.size(); start += chunkSize) {
        // Preparing again rewinds the same cached statement and clears its marks. 130 keys make
        // chunks of 100 and 30, and in the second the other 70 marks are NULL.
        sqlite3_stmt* statement = m_connection->prepare(select, error);
        if (!statement)
            return std::nullopt;
        size_t end = std::min(toLoad.size(), start + chunkSize);
        for (size_t i = start; i < end; ++i)
            sqlite3_bind_int64(statement, static_cast<int>(i - start + 1), toLoad[i]);
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            // An IN list promises no order, so each row finds its place by its key, and the order
            // of the sorted keys is kept.
            auto it = places.find(sqlite3_column_int64(statement, 0));
            if (it == places.end())
                continue;
            size_t first = it->second.first;
            rows[first] = readRow(statement, entity);
            filled[first] = true;
            // Later places of the same key get copies, with the pending bytes included, so each
            // can be decoded on its own.
            for (size_t place = nextPlace[first]; place != none; place = nextPlace[place]) {
                rows[place] = rows[first];
                filled[place] = true;
            }
        }
        sqlite3_reset(statement);
        if (result != SQLITE_DONE) {
            setError(error, sqliteError(m_connection->db, result, "Cannot fetch"));
            return std::nullopt;
        }
    }
    // Both statements read one snapshot, so every wanted key has its row; one that vanished all the same is left out
    // rather than handed on without values.
    bool complete = true;
    // Looking at the first place is enough, as the whole chain is filled together with it.
    for (auto& [key, place] : places)
        complete = complete && filled[place.first];
    if (!complete) {
        std::vector<Row> present;
        present.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows that were not wanted are missing from the map and stay, key alone; a wanted one
            // stays only if it was read.
            if (!places.count(rows[i].primaryKey) || filled[i])
                present.push_back(std::move(rows[i]));
        }
        rows = std::move(present);
    }
    return rows;
}

// Answers the keys in the plan's order. A key can come more than once when a join matches several
// times. A residual predicate or a sort in memory is not applied here, nor in the other fetch
// methods, and remains with the caller.
std::optional<std::vector<int64_t>> PersistentStore::fetchKeys(
    const FetchPlan& plan, uint64_t limit, uint64_t offset, ErrorRef* error)
{
    refreshReadOnlyConnection();
    std::string sql = "SELECT t0." + q(SQLSchema::primaryKeyColumn()) + plan.fromAndWhere + plan.orderBy
        + limitClause(limit, offset);
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    bindAll(statement, plan.bindings);
    std::vector<int64_t> keys;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot fetch"));
        return std::nullopt;
    }
    return keys;
}

// The order is left out, as it cannot change a count. Rows are counted as the joins give them, and
// neither a residual predicate nor a limit is taken into account.
std::optional<uint64_t> PersistentStore::count(const FetchPlan& plan, ErrorRef* error)
{
    refreshReadOnlyConnection();
    std::string sql = "SELECT COUNT(*)" + plan.fromAndWhere;
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    bindAll(statement, plan.bindings);
    int result = sqlite3_step(statement);
    if (result != SQLITE_ROW) {
        sqlite3_reset(statement);
        setError(error, sqliteError(m_connection->db, result, "Cannot count"));
        return std::nullopt;
    }
    // Read before the reset, after which the columns are gone.
    uint64_t count = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    return count;
}

// Reads chosen properties instead of whole objects, one vector per row in the order of the names.
// Attributes and to-one relationships are allowed; a to-many or unknown name fails with
// InvalidFetchRequestError before any SQL runs.
std::optional<std::vector<std::vector<Value>>> PersistentStore::fetchColumns(const FetchPlan& plan,
    const std::vector<String>& properties, bool distinct, uint64_t limit, uint64_t offset, ErrorRef* error)
{
    refreshReadOnlyConnection();
    std::string columns;
    // One of the two pointers is set, and readers[i] says how to read result column i.
    struct Reader {
        const AttributeDescription* attribute;
        const RelationshipDescription* relationship;
    };
    std::vector<Reader> readers;
    for (auto& name : properties) {
        if (!columns.empty())
            columns += ", ";
        if (auto* attribute = plan.entity->attribute(name)) {
            columns += "t0." + q(SQLSchema::attributeColumn(*attribute));
            readers.push_back({ attribute, nullptr });
        } else if (auto* relationship = plan.entity->relationship(name); relationship && !relationship->isToMany()) {
            columns += "t0." + q(SQLSchema::toOneColumn(*relationship));
            readers.push_back({ nullptr, relationship });
        } else {
            setError(error, storeError(InvalidFetchRequestError, "No column for property " + name));
            return std::nullopt;
        }
    }
    // DISTINCT compares the selected columns together, so two objects with the same values in all
    // of them give one row.
    std::string sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + columns + plan.fromAndWhere
        + plan.orderBy + limitClause(limit, offset);
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    bindAll(statement, plan.bindings);
    std::vector<std::vector<Value>> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(readers.size());
        // A to-one column becomes the id of the destination row. NULL reads as key 0 and gives
        // none.
        for (size_t i = 0; i < readers.size(); ++i) {
            if (readers[i].attribute)
                appendColumn(row, statement, static_cast<int>(i), readers[i].attribute->attributeType());
            else if (int64_t key = sqlite3_column_int64(statement, static_cast<int>(i)))
                row.push_back(Value(objectID(*readers[i].relationship->destinationEntity(), key)));
            else
                row.push_back(Value());
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot fetch"));
        return std::nullopt;
    }
    return rows;
}

// The condition of a plan that reads the entity's table alone: its WHERE clause, "1" without one; nullopt for a plan
// with joins or with work left to memory.
static std::optional<std::string> conditionOf(const PersistentStore::FetchPlan& plan, const std::string& from)
{
    // A plan with joins starts with the same text, but what follows is the join and not " WHERE ",
    // so it is refused below.
    if (!plan.isComplete() || plan.fromAndWhere.compare(0, from.size(), from) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(plan.fromAndWhere).substr(from.size());
    if (rest.empty())
        return std::string("1");
    constexpr std::string_view where = " WHERE ";
    if (rest.substr(0, where.size()) != where)
        return std::nullopt;
    return std::string(rest.substr(where.size()));
}

// Reads raw column values, in the form SQLite stores them, and tests several conditions on each
// row in a single pass. It returns nullopt without setting an error when the plan or a condition
// does not suit a scan, so callers must tell that from a failure by the error.
std::optional<std::vector<PersistentStore::ScannedRow>> PersistentStore::scanRows(const FetchPlan& plan,
    const std::vector<const AttributeDescription*>& attributes, const std::vector<FetchPlan>& conditions,
    ErrorRef* error)
{
    // Each condition takes one bit of a 64-bit mask in the row, so the maximum must not be above
    // 64.
    if (!plan.entity || conditions.size() > maximumScanConditions)
        return std::nullopt;
    const std::string from = " FROM " + q(SQLSchema::tableName(*plan.entity)) + " AS t0";
    if (!conditionOf(plan, from))
        return std::nullopt;
    std::string sql = "SELECT t0." + q(SQLSchema::primaryKeyColumn());
    for (auto* attribute : attributes) {
        // Compared by pointer: the attribute must be the entity's own, not one of the same name
        // elsewhere.
        if (!attribute || plan.entity->attribute(attribute->name()) != attribute)
            return std::nullopt;
        sql += ", t0." + q(SQLSchema::attributeColumn(*attribute));
    }
    // The placeholders of the conditions come before the plan's own in the text, and are bound in that order.
    std::vector<Value> bindings;
    for (auto& condition : conditions) {
        auto clause = condition.entity == plan.entity ? conditionOf(condition, from) : std::nullopt;
        if (!clause)
            return std::nullopt;
        // Held exactly as a WHERE clause holds: true, not NULL or false.
        sql += ", CASE WHEN (" + *clause + ") THEN 1 ELSE 0 END";
        bindings.insert(bindings.end(), condition.bindings.begin(), condition.bindings.end());
    }
    // The plan's order is not added, so the rows come in whatever order SQLite finds them. A
    // condition with bindings 1, 2 and a plan with binding 5 are bound as 1, 2, 5.
    sql += plan.fromAndWhere;
    bindings.insert(bindings.end(), plan.bindings.begin(), plan.bindings.end());

    refreshReadOnlyConnection();
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    bindAll(statement, bindings);
    std::vector<ScannedRow> rows;
    // Column 0 is the key, then come the attributes, then the conditions: with two attributes the
    // first condition is column 3.
    const int firstCondition = 1 + static_cast<int>(attributes.size());
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        row.primaryKey = sqlite3_column_int64(statement, 0);
        row.values.resize(attributes.size());
        for (size_t i = 0; i < attributes.size(); ++i) {
            sqlite3_value* stored = sqlite3_column_value(statement, static_cast<int>(i) + 1);
            auto& value = row.values[i];
            // The type is read before the contents, since asking for text or bytes may convert the
            // value and make its type meaningless.
            value.storageClass = sqlite3_value_type(stored);
            switch (value.storageClass) {
            case SQLITE_INTEGER:
                value.integer = sqlite3_value_int64(stored);
                break;
            case SQLITE_FLOAT:
                value.real = sqlite3_value_double(stored);
                break;
            case SQLITE_TEXT:
                if (auto* text = sqlite3_value_text(stored))
                    value.bytes.assign(reinterpret_cast<const char*>(text), size_t(sqlite3_value_bytes(stored)));
                break;
            case SQLITE_BLOB:
                if (auto* blob = sqlite3_value_blob(stored))
                    value.bytes.assign(static_cast<const char*>(blob), size_t(sqlite3_value_bytes(stored)));
                break;
            // NULL leaves the other fields as they were made; the storage class alone tells of it.
            default:
                break;
            }
        }
        for (size_t i = 0; i < conditions.size(); ++i) {
            // Bit i stands for condition i: when the first and the third hold, the mask is 5.
            if (sqlite3_column_int64(statement, firstCondition + static_cast<int>(i)))
                row.conditions |= uint64_t(1) << i;
        }
    }
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot fetch"));
        return std::nullopt;
    }
    return rows;
}

// Reads one row by its key. A row that does not exist gives nullopt with no error set, while a
// failure sets one.
std::optional<PersistentStore::Row> PersistentStore::loadRow(
    const EntityDescription& entity, int64_t primaryKey, ErrorRef* error)
{
    refreshReadOnlyConnection();
    auto& sql = m_connection->sqlFor(&entity, [&] {
        return "SELECT " + rowColumns(entity) + " FROM " + q(SQLSchema::tableName(entity)) + " AS t0 WHERE t0."
            + q(SQLSchema::primaryKeyColumn()) + " = ?";
    });
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    sqlite3_bind_int64(statement, 1, primaryKey);
    int result = sqlite3_step(statement);
    std::optional<Row> row;
    if (result == SQLITE_ROW)
        row = readRow(statement, entity);
    else if (result != SQLITE_DONE)
        setError(error, sqliteError(m_connection->db, result, "Cannot load an object"));
    // The reset waits until readRow() has copied the columns, whose pointers it invalidates.
    sqlite3_reset(statement);
    return row;
}

// Answers the rows of the members in their stored order. The inner join leaves out a link whose
// target row does not exist.
std::optional<std::vector<PersistentStore::Row>> PersistentStore::loadToMany(
    const RelationshipDescription& relationship, int64_t ownerKey, ErrorRef* error)
{
    refreshReadOnlyConnection();
    // The members' rows come with the links, so touching them later costs no query of its own.
    auto& destination = *relationship.destinationEntity();
    // The destination table is named t0 here, since rowColumns() puts that name before each
    // column.
    auto& sql = m_connection->sqlFor(&relationship, [&] {
        return "SELECT " + rowColumns(destination) + " FROM " + q(SQLSchema::linkTableName(relationship))
            + " AS l JOIN " + q(SQLSchema::tableName(destination)) + " AS t0 ON t0." + q(SQLSchema::primaryKeyColumn())
            + " = l." + q(SQLSchema::linkTargetColumn()) + " WHERE l." + q(SQLSchema::linkOwnerColumn())
            + " = ? ORDER BY l." + q(SQLSchema::linkPositionColumn());
    });
    sqlite3_stmt* statement = m_connection->prepare(sql, error);
    if (!statement)
        return std::nullopt;
    sqlite3_bind_int64(statement, 1, ownerKey);
    std::vector<Row> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        rows.push_back(readRow(statement, destination));
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(m_connection->db, result, "Cannot load a relationship"));
        return std::nullopt;
    }
    return rows;
}

// ---- Saving ----

static bool stepDone(PersistentStore::Connection& connection, sqlite3_stmt* statement, ErrorRef* error)
{
    // The reset comes before the result is looked at, so that a failed statement is not left in
    // progress when the transaction is rolled back, and a good one can be bound again.
    int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        setError(error, sqliteError(connection.db, result, "Cannot save"));
        return false;
    }
    return true;
}

// BEGIN IMMEDIATE takes the write lock at once. What rowVersion() and allocatePrimaryKey() then
// read cannot be changed by another connection before the commit.
bool PersistentStore::beginSave(ErrorRef* error)
{
    if (m_isReadOnly) {
        setError(error, storeError(PersistentStoreOperationError, "The store is read-only."));
        return false;
    }
    // Counters from an earlier save may be out of date, as another connection could have given out
    // keys since.
    m_nextKeys.clear();
    return m_connection->execute("BEGIN IMMEDIATE", error);
}

// Writes changed metadata and the key counters in the same transaction as the rows, then commits.
// After a false result the transaction may still be open, so the caller has to call
// rollbackSave().
bool PersistentStore::commitSave(ErrorRef* error)
{
    if (m_metadataDirty && !writeMetadata(error))
        return false;
    if (!m_nextKeys.empty()) {
        sqlite3_stmt* statement = m_connection->prepare(
            "INSERT OR REPLACE INTO " + q(SQLSchema::keysTableName()) + " (entity, max_key) VALUES (?, ?)", error);
        if (!statement)
            return false;
        // The map holds the next free key and the table the highest one given, hence the
        // subtraction: next 8 is stored as 7.
        for (auto& [entity, next] : m_nextKeys) {
            bindValue(statement, 1, entity->name());
            sqlite3_bind_int64(statement, 2, next - 1);
            if (!stepDone(*m_connection, statement, error))
                return false;
        }
        m_nextKeys.clear();
    }
    return m_connection->execute("COMMIT", error);
}

// Forgets the counters along with the rows, so the same keys can be given again; no stored row
// uses them. The result is ignored, since SQLite may already have rolled back by itself after a
// serious error.
void PersistentStore::rollbackSave()
{
    m_nextKeys.clear();
    m_connection->execute("ROLLBACK", nullptr);
}

// The first call for an entity in a save asks the file, later ones count on in memory. Returns 0
// on failure, which is no valid key. With a stored maximum of 9 and a highest row of 6 the calls
// give 10, 11 and so on; with neither, COALESCE turns both into 0 and the first key is 1.
int64_t PersistentStore::allocatePrimaryKey(const EntityDescription& entity, ErrorRef* error)
{
    auto it = m_nextKeys.find(&entity);
    if (it == m_nextKeys.end()) {
        // Read inside the write transaction, so other connections to the file cannot hand out the same key; the
        // highest key ever given is kept so that keys of deleted rows are never handed out again.
        sqlite3_stmt* statement = m_connection->prepare("SELECT MAX(COALESCE((SELECT max_key FROM "
                + q(SQLSchema::keysTableName()) + " WHERE entity = ?), 0), COALESCE(MAX("
                + q(SQLSchema::primaryKeyColumn()) + "), 0)) FROM " + q(SQLSchema::tableName(entity)),
            error);
        if (!statement)
            return 0;
        bindValue(statement, 1, entity.name());
        int result = sqlite3_step(statement);
        if (result != SQLITE_ROW) {
            setError(error, sqliteError(m_connection->db, result, "Cannot allocate a key"));
            sqlite3_reset(statement);
            return 0;
        }
        // The maximum is read before the reset on the next line, which drops it.
        it = m_nextKeys.emplace(&entity, sqlite3_column_int64(statement, 0) + 1).first;
        sqlite3_reset(statement);
    }
    return it->second++;
}

// Tells the stored version of a row, to compare with the one an object was read with. A row that
// is gone gives nullopt without an error, so callers must look at both.
std::optional<int64_t> PersistentStore::rowVersion(const EntityDescription& entity, int64_t primaryKey, ErrorRef* error)
{
    sqlite3_stmt* statement = m_connection->prepare("SELECT " + q(SQLSchema::versionColumn()) + " FROM "
            + q(SQLSchema::tableName(entity)) + " WHERE " + q(SQLSchema::primaryKeyColumn()) + " = ?",
        error);
    if (!statement)
        return std::nullopt;
    sqlite3_bind_int64(statement, 1, primaryKey);
    int result = sqlite3_step(statement);
    std::optional<int64_t> version;
    if (result == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    else if (result != SQLITE_DONE)
        setError(error, sqliteError(m_connection->db, result, "Cannot read a row version"));
    sqlite3_reset(statement);
    return version;
}

// Converts the chosen attributes into the form the table holds, in the order of the indexes, which
// must also be the order of the marks in the statement. The first value that cannot be stored
// fails the whole row, before anything is written.
static std::optional<std::vector<Value>> storageValues(const EntityDescription& entity, const PersistentStore::Row& row,
    const std::vector<size_t>& indexes, ErrorRef* error)
{
    std::vector<Value> values;
    values.reserve(indexes.size());
    for (size_t index : indexes) {
        auto& attribute = *entity.attributes()[index];
        auto value = SQLSchema::storageValue(row.attributes[index], attribute.attributeType());
        if (!value) {
            setError(error,
                Error::make(PersistenceErrorDomain, ValidationInvalidValueError,
                    { { LocalizedDescriptionKey,
                        "The value of " + entity.name() + "." + attribute.name() + " cannot be stored." } }));
            return std::nullopt;
        }
        values.push_back(std::move(*value));
    }
    return values;
}

// Writes a new row. Columns, marks and bindings all go in the order key, version, attributes,
// to-one keys, so a change to one of them has to be made to the others. The text is made once per
// entity.
bool PersistentStore::insertRow(const EntityDescription& entity, const Row& row, ErrorRef* error)
{
    auto cached = m_insertStatements.find(&entity);
    if (cached == m_insertStatements.end()) {
        std::string columns = q(SQLSchema::primaryKeyColumn()) + ", " + q(SQLSchema::versionColumn());
        std::string marks = "?, ?";
        for (auto& attribute : entity.attributes()) {
            columns += ", " + q(SQLSchema::attributeColumn(*attribute));
            marks += ", ?";
        }
        for (auto& relationship : entity.relationships()) {
            if (relationship->isToMany())
                continue;
            columns += ", " + q(SQLSchema::toOneColumn(*relationship));
            marks += ", ?";
        }
        cached = m_insertStatements
                     .emplace(&entity,
                         "INSERT INTO " + q(SQLSchema::tableName(entity)) + " (" + columns + ") VALUES (" + marks + ")")
                     .first;
    }
    std::vector<size_t> attributeIndexes;
    attributeIndexes.reserve(entity.attributes().size());
    for (auto& attribute : entity.attributes())
        attributeIndexes.push_back(attribute->index());
    std::vector<Value> keys;
    for (auto& relationship : entity.relationships()) {
        if (relationship->isToMany())
            continue;
        // toOneKeys is indexed by the relationship's own index, so to-many relationships are
        // counted in it. Key 0 means no destination and is stored as NULL.
        int64_t key = row.toOneKeys[relationship->index()];
        keys.push_back(key ? Value(key) : Value());
    }
    auto values = storageValues(entity, row, attributeIndexes, error);
    if (!values)
        return false;
    sqlite3_stmt* statement = m_connection->prepare(cached->second, error);
    if (!statement)
        return false;
    sqlite3_bind_int64(statement, 1, row.primaryKey);
    sqlite3_bind_int64(statement, 2, row.version);
    bindAll(statement, *values, 3);
    // The to-one keys follow the attributes: with three attributes, those take marks 3 to 5 and
    // the first key takes 6.
    bindAll(statement, keys, 3 + static_cast<int>(values->size()));
    return stepDone(*m_connection, statement, error);
}

// Writes the given attributes and to-one keys together with the new version. The WHERE clause
// names the key alone, and a key without a row still ends in SQLITE_DONE, so comparing versions is
// up to the caller. The text depends on which columns changed, and prepare() keeps one statement
// for each combination.
bool PersistentStore::updateRow(const EntityDescription& entity, const Row& row,
    const std::vector<size_t>& attributeIndexes, const std::vector<size_t>& toOneIndexes, ErrorRef* error)
{
    // The version always comes first, so the SET list is never empty, even when neither index list
    // names a column.
    std::string assignments = q(SQLSchema::versionColumn()) + " = ?";
    for (size_t index : attributeIndexes)
        assignments += ", " + q(SQLSchema::attributeColumn(*entity.attributes()[index])) + " = ?";
    std::vector<Value> keys;
    for (size_t index : toOneIndexes) {
        assignments += ", " + q(SQLSchema::toOneColumn(*entity.relationships()[index])) + " = ?";
        int64_t key = row.toOneKeys[index];
        keys.push_back(key ? Value(key) : Value());
    }
    auto values = storageValues(entity, row, attributeIndexes, error);
    if (!values)
        return false;
    sqlite3_stmt* statement = m_connection->prepare("UPDATE " + q(SQLSchema::tableName(entity)) + " SET " + assignments
            + " WHERE " + q(SQLSchema::primaryKeyColumn()) + " = ?",
        error);
    if (!statement)
        return false;
    sqlite3_bind_int64(statement, 1, row.version);
    bindAll(statement, *values, 2);
    bindAll(statement, keys, 2 + static_cast<int>(values->size()));
    // The key takes the last mark: with two attributes and one to-one key the version is 1, the
    // attributes 2 and 3, the to-one key 4 and the row's key 5.
    sqlite3_bind_int64(statement, 2 + static_cast<int>(values->size() + keys.size()), row.primaryKey);
    return stepDone(*m_connection, statement, error);
}

// Replaces all links of one owner: the old ones are deleted, then the targets are inserted with
// their place in the list as the position, which loadToMany() sorts by. An empty list just clears
// the relationship. Both steps need the save's transaction around them, so that a failure between
// them can be undone.
bool PersistentStore::replaceToMany(
    const RelationshipDescription& relationship, int64_t ownerKey, const std::vector<int64_t>& targets, ErrorRef* error)
{
    std::string table = q(SQLSchema::linkTableName(relationship));
    sqlite3_stmt* remove
        = m_connection->prepare("DELETE FROM " + table + " WHERE " + q(SQLSchema::linkOwnerColumn()) + " = ?", error);
    if (!remove)
        return false;
    sqlite3_bind_int64(remove, 1, ownerKey);
    if (!stepDone(*m_connection, remove, error))
        return false;
    // Prepared once for all targets; stepDone() resets it after each run, so the next three values
    // can be bound.
    sqlite3_stmt* insert = m_connection->prepare("INSERT INTO " + table + " (" + q(SQLSchema::linkOwnerColumn()) + ", "
            + q(SQLSchema::linkTargetColumn()) + ", " + q(SQLSchema::linkPositionColumn()) + ") VALUES (?, ?, ?)",
        error);
    if (!insert)
        return false;
    for (size_t position = 0; position < targets.size(); ++position) {
        sqlite3_bind_int64(insert, 1, ownerKey);
        sqlite3_bind_int64(insert, 2, targets[position]);
        sqlite3_bind_int64(insert, 3, static_cast<int64_t>(position));
        if (!stepDone(*m_connection, insert, error))
            return false;
    }
    return true;
}

// Deletes a row, then its own to-many links, then every reference to it from other rows. It stops
// at the first failure and leaves undoing the earlier steps to rollbackSave().
bool PersistentStore::deleteRow(const EntityDescription& entity, int64_t primaryKey, ErrorRef* error)
{
    // Each statement run through here must have exactly one mark, which takes the key of the
    // deleted row.
    auto run = [&](const std::string& sql) {
        sqlite3_stmt* statement = m_connection->prepare(sql, error);
        if (!statement)
            return false;
        sqlite3_bind_int64(statement, 1, primaryKey);
        return stepDone(*m_connection, statement, error);
    };
    if (!run("DELETE FROM " + q(SQLSchema::tableName(entity)) + " WHERE " + q(SQLSchema::primaryKeyColumn()) + " = ?"))
        return false;
    // Links in which this row is the owner. Those in which it is the target follow below, so a
    // relationship of an entity with itself is cleared in both directions.
    for (auto& relationship : entity.relationships()) {
        if (relationship->isToMany()
            && !run("DELETE FROM " + q(SQLSchema::linkTableName(*relationship)) + " WHERE "
                + q(SQLSchema::linkOwnerColumn()) + " = ?"))
            return false;
    }
    // Whatever still points at the row from elsewhere.
    for (auto& other : m_model->entities()) {
        for (auto& relationship : other->relationships()) {
            // Descriptions are compared by address, so the entity must come from this store's
            // model.
            if (relationship->destinationEntity() != &entity)
                continue;
            // A to-many link is removed, and a to-one column is set to NULL while its row stays.
            // Removed links leave gaps in the positions, which does no harm, as loadToMany() uses
            // them only to sort.
            std::string sql = relationship->isToMany()
                ? "DELETE FROM " + q(SQLSchema::linkTableName(*relationship)) + " WHERE "
                    + q(SQLSchema::linkTargetColumn()) + " = ?"
                : "UPDATE " + q(SQLSchema::tableName(*other)) + " SET " + q(SQLSchema::toOneColumn(*relationship))
                    + " = NULL WHERE " + q(SQLSchema::toOneColumn(*relationship)) + " = ?";
            if (!run(sql))
                return false;
        }
    }
    return true;
}

} // namespace pf
