#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;
class GVDatabaseHandle;

// Column type words: a column's declared type, reduced to the kinds the handle converts.
inline constexpr const char* kCMDatabaseHandleIntegerPrimaryKey = "integer primary key";
inline constexpr const char* kCMDatabaseHandleIntegerType = "integer";
inline constexpr const char* kCMDatabaseHandleFloatType = "float";
inline constexpr const char* kCMDatabaseHandleTextType = "text";
inline constexpr const char* kCMDatabaseHandleDateType = "date";
inline constexpr const char* kCMDatabaseHandleBlobType = "blob";
inline constexpr const char* kCMDatabaseHandleNullType = "null";
inline constexpr const char* kCMDatabaseHandleUndeclaredType = "undeclared";
// Named for a commit notification that nothing posts or observes.
inline constexpr const char* kCMDatabaseHandleCommitNotification = "commitNotification";

// One prepared statement with its column names and type words. Not thread-safe: the handle touches its cursors only
// under its own serial access.
class GVDatabaseCursor {
public:
    enum class ColumnType : uint8_t { Integer, Float, Text, Date, Blob, Null, Undeclared };

    // Prepares the text on the handle's connection; null when preparing fails.
    static std::unique_ptr<GVDatabaseCursor> initWithQuery(const pf::String& query, GVDatabaseHandle&);
    // Takes ownership of a prepared statement and reads its column count, names and declared types.
    explicit GVDatabaseCursor(sqlite3_stmt*);
    ~GVDatabaseCursor();
    GVDatabaseCursor(const GVDatabaseCursor&) = delete;
    GVDatabaseCursor& operator=(const GVDatabaseCursor&) = delete;

    // The type word of a declared column type (compared case-insensitively by its start).
    static ColumnType columnTypeForDeclaredType(const char* declaredType);
    static const char* typeWord(ColumnType);

    sqlite3_stmt* statement() const { return m_statement; }

    // Steps once: the row's values in column order, or none at the end or on an error (which ends the rows). A cell
    // that converts to nothing (a value in a column declared "null", text that is not UTF-8) throws the contract
    // violation "nil value for column of type <type word>".
    std::optional<pf::Array> nextRowAsArray();
    // The next row by column name; none at the end or when the statement has no columns.
    std::optional<pf::Dictionary> nextRowAsDictionary();
    // Every remaining row as a dictionary, read on the first call and kept.
    const pf::Array& results();
    uint64_t rowCount() { return results().size(); }

    int32_t columnCount() const { return m_columnCount; }
    const pf::String& columnNameAtIndex(int32_t index) const { return m_columnNames.at(static_cast<size_t>(index)); }
    pf::String columnTypeAtIndex(int32_t index) const { return typeWord(m_columnTypes.at(static_cast<size_t>(index))); }

    // Rewinds the statement and clears all its bindings; false when closed or SQLite reports an error.
    bool reset();
    // Finalizes the statement once; later calls answer true at once. False when SQLite reports the statement's last
    // error, the statement being released all the same.
    bool close();
    bool isClosed() const { return m_closed; }

    // The type word of the current row's value in a column declared with no type.
    ColumnType undeclaredTypeForColumnIndex(int32_t index) const;

private:
    pf::Value valueForColumn(int32_t index) const;

    sqlite3_stmt* m_statement { nullptr };
    int32_t m_columnCount { 0 };
    std::vector<pf::String> m_columnNames;
    std::vector<ColumnType> m_columnTypes;
    std::optional<pf::Array> m_results;
    bool m_closed { false };
};
