#pragma once

#include "framework/Cache/GVDatabaseCursor.h"
#include "platform/dispatch/SerialAccess.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection that callers on any thread share. Every statement runs under the handle's serial access: a
// caller blocks until the statements before it have finished, and statements on one handle never overlap. The handle
// is not re-entrant: calling it from work already running under its access (a row conversion, say) throws
// std::logic_error instead of deadlocking.
//
// A failed statement writes "<operation>: Could not run statement <SQLite's message>" to standard output and throws
// pf::Exception named "GVDatabaseHandleStatementException" with SQLite's message as its reason, on the caller's thread
// once the work has ended.
//
// Query texts are kept as prepared statements, one per text, for the life of the handle; pass values as arguments
// and keep texts constant (a parameter list from questionMarkListForCollection gives one statement per length).
class GVDatabaseHandle : public pf::Object {
public:
    // Opens the file read-write, creating it when missing; null when it cannot be opened.
    static std::shared_ptr<GVDatabaseHandle> initWithPath(const pf::String& path);
    ~GVDatabaseHandle() override;
    pf::String className() const override { return "GVDatabaseHandle"; }

    // Prepares, binds, steps once and finalizes; true when it ran. Not kept in the statement cache.
    bool runStatement(const pf::String& sql, const pf::Array& arguments = {});
    // The same for a text run again and again (an insert, say): its statement is kept in the statement cache, and
    // its bindings are cleared once it has run.
    bool runCachedStatement(const pf::String& sql, const pf::Array& arguments = {});
    // The same, after a log line saying that it is deprecated.
    bool runSql(const pf::String& sql, const pf::Array& arguments = {});

    pf::Array arrayForQuery(const pf::String& sql, const pf::Array& arguments = {})
    {
        return arrayForQuery(sql, arguments, false);
    }
    // Every row: with rawRows a list of values in column order, else a dictionary from column name to value.
    pf::Array arrayForQuery(const pf::String& sql, const pf::Array& arguments, bool rawRows);
    // The same with text arguments only, bound straight from the strings rather than copied into values first: for
    // the look-ups that run on every call. The statement is kept in the statement cache.
    pf::Array arrayForTextQuery(
        const pf::String& sql, std::initializer_list<std::reference_wrapper<const pf::String>> arguments, bool rawRows);
    // The first column of every row as text (the null marker for NULL); none when no row matched.
    std::optional<pf::Array> stringColumnDataForQuery(const pf::String& sql, const pf::Array& arguments = {});
    // Runs the work's statements (made through this handle, on this thread) as one transaction that other callers
    // wait for: committed when the work returns, rolled back when it throws, which then goes on to the caller.
    void runTransaction(const std::function<void()>& work);

    // One dictionary per table, with the key "name".
    pf::Array tableNames();
    // The rows of "pragma table_info(<table>)" as dictionaries of strings. Only a plain identifier is accepted as a
    // table name (it goes into the text, where a value cannot be bound); any other name answers an empty list.
    pf::Array columnInfoForTable(const pf::String& table);
    // Whether "pragma quick_check(1)" answers "ok"; false also when the check fails to run.
    bool passesIntegrityCheck();
    // "sqlite3 library version: <version>"
    pf::String version();

    // The parameter list for a number of values: null for none, "(?)", "(?,?)", ...
    static pf::String questionMarkListForCollection(const pf::Array&);
    static pf::String questionMarkListForCount(size_t count);

    // The most parameters one statement may take on this connection.
    int64_t hostParameterLimit() const;

    // The raw connection, for cursors; use only under the handle's access.
    sqlite3* databaseHandle() const { return m_database; }

    // Binds the values to parameters 1, 2, ... by kind; stops at the first one SQLite refuses and answers false.
    // Kinds with no binding (an unsigned 64-bit number, collections, objects) leave their parameter NULL.
    static bool bindArguments(const pf::Array& arguments, sqlite3_stmt*);

private:
    explicit GVDatabaseHandle(sqlite3*);

    // Runs work under the handle's access; reports a failure (work answering false or throwing) afterwards.
    template <typename Work> void perform(const char* function, Work&& work);
    [[noreturn]] void reportErrorInFunction(const char* function, const std::string& message);
    GVDatabaseCursor* cursorForQuery(const pf::String& sql, const pf::Array& arguments);
    // The kept statement for the text, rewound with no bindings; prepared and kept on first use.
    GVDatabaseCursor* cachedCursor(const pf::String& sql);
    // Steps the cursor to its end, then rewinds it, also when a row conversion throws.
    void readRows(GVDatabaseCursor&, bool rawRows, pf::Array& rows);
    pf::Array stringRowsForQuery(const pf::String& sql);
    // A fresh statement for the text, or null when it does not prepare.
    sqlite3_stmt* prepare(const pf::String& sql);

    sqlite3* m_database { nullptr };
    pf::dispatch::SerialAccess m_access { "GVDatabaseHandle" };
    // The thread running a transaction's work: its statements already hold the access.
    std::atomic<std::thread::id> m_transactionThread {};
    std::unordered_map<pf::String, std::unique_ptr<GVDatabaseCursor>> m_statementCache;
    // The kept statement that readRows last rewound (bindings cleared), when none has been handed out since.
    GVDatabaseCursor* m_rewoundCursor { nullptr };
    // The entry of the statement cache last handed out (entries stay where they are until the handle closes).
    const std::pair<const pf::String, std::unique_ptr<GVDatabaseCursor>>* m_lastStatement { nullptr };
};
