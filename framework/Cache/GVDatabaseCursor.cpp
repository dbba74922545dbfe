/*
 * Runs one prepared SQLite statement and converts its rows to values. Construction records each
 * column's name and declared kind; a dictionary row is built from an array row, whose cells
 * valueForColumn() reads by declared kind or, lacking one, by the kind of the cell itself. All row
 * methods advance the same statement, so results() holds only rows not yet stepped over. reset()
 * prepares the statement for new bindings, while close() or the destructor releases it.
 */
#include "framework/Cache/GVDatabaseCursor.h"

#include "framework/Cache/GVDatabaseHandle.h"
#include "platform/foundation/Exception.h"
#include "platform/log/Log.h"

#include <sqlite3.h>
#include <strings.h>

namespace {

const pf::Log& databaseLog()
{
    static const pf::Log log("com.vornel.podcasts.gvframeworks", "Database");
    return log;
}

bool startsWithWord(const char* declared, const char* word, size_t length)
{
    return strncasecmp(declared, word, length) == 0;
}

} // namespace

std::unique_ptr<GVDatabaseCursor> GVDatabaseCursor::initWithQuery(const pf::String& query, GVDatabaseHandle& handle)
{
    sqlite3_stmt* statement = nullptr;
    std::string text = query.utf8();
    // SQLite answers OK with a null statement for empty text or a lone comment, so both results
    // are tested. Only the first statement in the text is compiled; the null last argument
    // discards the position of the rest.
    if (sqlite3_prepare_v2(handle.databaseHandle(), text.c_str(), static_cast<int>(text.size()), &statement, nullptr)
            != SQLITE_OK
        || !statement) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<GVDatabaseCursor>(statement);
}

GVDatabaseCursor::GVDatabaseCursor(sqlite3_stmt* statement)
    : m_statement(statement)
{
    m_columnCount = sqlite3_column_count(statement);
    m_columnNames.reserve(static_cast<size_t>(m_columnCount));
    m_columnTypes.reserve(static_cast<size_t>(m_columnCount));
    for (int32_t column = 0; column < m_columnCount; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        m_columnNames.push_back(name ? pf::String::fromUTF8Lossy(name) : pf::String(""));
        // SQLite gives no declared type for an expression such as count(*), so such a column
        // becomes Undeclared and its kind is settled cell by cell.
        m_columnTypes.push_back(columnTypeForDeclaredType(sqlite3_column_decltype(statement, column)));
    }
}

GVDatabaseCursor::~GVDatabaseCursor()
{
    if (!m_closed)
        sqlite3_finalize(m_statement);
}

GVDatabaseCursor::ColumnType GVDatabaseCursor::columnTypeForDeclaredType(const char* declared)
{
    if (!declared)
        return ColumnType::Undeclared;
    // The lengths are those of the words themselves, so "decimal(10,2)" is not "decimal" but "int" is nothing.
    if (startsWithWord(declared, "integer", 7))
        return ColumnType::Integer;
    // Length 8 for "decimal" takes in the terminating zero, so only the bare word matches.
    // "decimal(10,2)" ends up Undeclared, whereas "varchar(20)" does match below because its
    // length stops at the word.
    if (startsWithWord(declared, "float", 5) || startsWithWord(declared, "decimal", 8)
        || startsWithWord(declared, "real", 4))
        return ColumnType::Float;
    if (startsWithWord(declared, "text", 4) || startsWithWord(declared, "varchar", 7))
        return ColumnType::Text;
    // "datetime" also lands here, since it starts with "date".
    if (startsWithWord(declared, "timestamp", 9) || startsWithWord(declared, "date", 4))
        return ColumnType::Date;
    if (startsWithWord(declared, "blob", 4))
        return ColumnType::Blob;
    if (startsWithWord(declared, "null", 4))
        return ColumnType::Null;
    return ColumnType::Undeclared;
}

const char* GVDatabaseCursor::typeWord(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return kCMDatabaseHandleIntegerType;
    case ColumnType::Float:
        return kCMDatabaseHandleFloatType;
    case ColumnType::Text:
        return kCMDatabaseHandleTextType;
    case ColumnType::Date:
        return kCMDatabaseHandleDateType;
    case ColumnType::Blob:
        return kCMDatabaseHandleBlobType;
    case ColumnType::Null:
        return kCMDatabaseHandleNullType;
    case ColumnType::Undeclared:
        break;
    }
    return kCMDatabaseHandleUndeclaredType;
}

GVDatabaseCursor::ColumnType GVDatabaseCursor::undeclaredTypeForColumnIndex(int32_t index) const
{
    // This looks at the current row's cell, so the same column can give Integer in one row and
    // Text in the next. It needs a row from the last step.
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Float;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    case SQLITE_NULL:
        return ColumnType::Null;
    default:
        return ColumnType::Text;
    }
}

pf::Value GVDatabaseCursor::valueForColumn(int32_t index) const
{
    // NULL is tested first because it is valid in a column of any kind, and the numeric reads
    // would turn it into 0. The type must be asked before the cell is read: SQLite leaves it
    // undefined once a read has converted the value.
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return pf::Value::null();
    ColumnType type = m_columnTypes[static_cast<size_t>(index)];
    if (type == ColumnType::Undeclared)
        type = undeclaredTypeForColumnIndex(index);
    pf::Value value;
    switch (type) {
    case ColumnType::Integer:
        // The declared kind decides the read, not how the cell is stored: 2.5 held in an integer
        // column comes back as 2.
        value = pf::Value(static_cast<int64_t>(sqlite3_column_int64(m_statement, index)));
        break;
    case ColumnType::Float:
        value = pf::Value(sqlite3_column_double(m_statement, index));
        break;
    case ColumnType::Text: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        // The byte count must be asked after the text, since fetching the text may convert the
        // cell to UTF-8 and change its length. Passing the length keeps zero bytes inside the text
        // from cutting it short.
        int length = sqlite3_column_bytes(m_statement, index);
        if (text) {
            pf::String string = pf::String::fromUTF8(std::string_view(text, static_cast<size_t>(length)));
            if (!string.isNull())
                value = pf::Value(std::move(string));
        }
        break;
    }
    case ColumnType::Date:
        value = pf::Value(pf::Date::fromReferenceTime(sqlite3_column_double(m_statement, index)));
        break;
    case ColumnType::Blob: {
        const void* bytes = sqlite3_column_blob(m_statement, index);
        int length = sqlite3_column_bytes(m_statement, index);
        // SQLite returns a null pointer for a blob of no bytes, so the length decides, and an
        // empty blob becomes empty data instead of a missing value.
        value = pf::Value(length > 0 ? pf::Data(bytes, static_cast<size_t>(length)) : pf::Data::empty());
        break;
    }
    // Undeclared was replaced before the switch, so what arrives here is a filled cell in a column
    // declared "null"; it keeps no value and raises below.
    case ColumnType::Null:
    case ColumnType::Undeclared:
        break;
    }
    // The message uses the declared kind, so unreadable text in an expression column is reported
    // as "undeclared".
    if (value.isNone())
        pf::Exception::raise(pf::InternalInconsistencyException,
            pf::String("nil value for column of type ") + typeWord(m_columnTypes[static_cast<size_t>(index)]));
    return value;
}

std::optional<pf::Array> GVDatabaseCursor::nextRowAsArray()
{
    if (m_closed)
        return std::nullopt;
    int result = sqlite3_step(m_statement);
    // The normal end and an error look the same to the caller, and the code is not logged here.
    if (result != SQLITE_ROW)
        return std::nullopt;
    pf::Array row;
    row.reserve(static_cast<size_t>(m_columnCount));
    for (int32_t column = 0; column < m_columnCount; ++column)
        row.push_back(valueForColumn(column));
    return row;
}

std::optional<pf::Dictionary> GVDatabaseCursor::nextRowAsDictionary()
{
    // A statement such as an insert has no columns and is not stepped here, so this call does not
    // run it; nextRowAsArray() would.
    if (m_columnCount == 0)
        return std::nullopt;
    auto row = nextRowAsArray();
    if (!row)
        return std::nullopt;
    pf::Dictionary dictionary;
    // Columns are keyed by name, so two columns called "id" in a join share one entry. Use the
    // array form when names may repeat.
    for (int32_t column = 0; column < m_columnCount; ++column)
        dictionary.set(m_columnNames[static_cast<size_t>(column)], std::move((*row)[static_cast<size_t>(column)]));
    return dictionary;
}

const pf::Array& GVDatabaseCursor::results()
{
    // The optional tells "not read yet" from "read, no rows". Without it, a second call after an
    // empty result would step a finished statement, which can run it again.
    if (!m_results) {
        pf::Array rows;
        while (auto row = nextRowAsDictionary())
            rows.push_back(pf::Value(std::move(*row)));
        m_results = std::move(rows);
    }
    return *m_results;
}

bool GVDatabaseCursor::reset()
{
    if (m_closed)
        return false;
    int result = sqlite3_reset(m_statement);
    // sqlite3_reset leaves the bindings in place, so they are cleared separately; otherwise a
    // parameter left unbound next time would reuse its old value. This happens even when the reset
    // reports the last step's error.
    sqlite3_clear_bindings(m_statement);
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        databaseLog().error("%s sqlite3 error: %d", "-[GVDatabaseCursor reset]", result);
        return false;
    }
    return true;
}

bool GVDatabaseCursor::close()
{
    if (m_closed)
        return true;
    // sqlite3_finalize frees the statement whatever it answers (its answer repeats the last step's error), so the
    // cursor is closed either way; keeping it open would finalize freed memory later.
    int result = sqlite3_finalize(m_statement);
    // Set before the result is checked, so the error return also leaves a closed cursor and the
    // destructor does not finalize again.
    m_closed = true;
    m_statement = nullptr;
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        databaseLog().error("%s sqlite3 error: %d", "-[GVDatabaseCursor close]", result);
        return false;
    }
    return true;
}
