#include "framework/Cache/GVDatabaseHandle.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/UTF8.h"
#include "platform/log/Log.h"

#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const pf::Log& databaseLog()
{
    static const pf::Log log("com.vornel.podcasts.gvframeworks", "Database");
    return log;
}

bool isPlainIdentifier(const pf::String& name)
{
    if (name.isEmpty())
        return false;
    for (uint64_t index = 0; index < name.length(); ++index) {
        char16_t c = name.characterAt(index);
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && index > 0))
            return false;
    }
    return true;
}

// The UTF-8 bytes that SQLite makes of the UTF-16 text, written at the start of the buffer (which grows as needed);
// their count, or none for a text that SQLite reads otherwise than as plain UTF-16 (a surrogate, whose pairing it does
// not check, or a leading byte-order mark, which it takes away), which then binds as UTF-16. Binding these bytes
// spares SQLite two copies of every key it is given.
std::optional<size_t> plainUTF8(const std::u16string& text, std::string& buffer)
{
    if (!text.empty() && (text.front() == 0xFEFF || text.front() == 0xFFFE))
        return std::nullopt;
    if (buffer.size() < 3 * text.size())
        buffer.resize(3 * text.size());
    // Most texts are ASCII: copied a byte per unit in one pass with no early exit, which the compiler takes many units
    // a step, and kept when no unit needed more.
    const char16_t* units = text.data();
    const size_t length = text.size(); // read once: the bytes written could otherwise be the string's own length
    char* out = buffer.data();
    char16_t all = 0;
    for (size_t index = 0; index < length; ++index) {
        all |= units[index];
        out[index] = static_cast<char>(units[index]);
    }
    if (all < 0x80)
        return length;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return std::nullopt;
        pf::forEachUTF8Byte(unit, [&](unsigned char byte) { *out++ = static_cast<char>(byte); });
    }
    return static_cast<size_t>(out - buffer.data());
}

// Equal strings, compared as bytes: much faster than comparing the characters one by one.
bool sameText(const pf::String& a, const pf::String& b)
{
    const std::u16string& first = a.characters();
    const std::u16string& second = b.characters();
    return a.isNull() == b.isNull() && first.size() == second.size()
        && std::memcmp(first.data(), second.data(), first.size() * sizeof(char16_t)) == 0;
}

// A null string leaves its parameter NULL, as its value (which has no kind) does. With SQLITE_STATIC the buffer and
// the string must outlive the binding.
int bindText(sqlite3_stmt* statement, int index, const pf::String& string, std::string& buffer,
    sqlite3_destructor_type destructor)
{
    if (string.isNull())
        return SQLITE_OK;
    const std::u16string& text = string.characters();
    if (auto length = plainUTF8(text, buffer))
        return sqlite3_bind_text(statement, index, buffer.data(), static_cast<int>(*length), destructor);
    // SQLite takes the UTF-16 text as it stands and stores it as UTF-8.
    static const char16_t empty = 0;
    return sqlite3_bind_text16(statement, index, text.empty() ? &empty : text.data(),
        static_cast<int>(text.size() * sizeof(char16_t)), destructor);
}

} // namespace

GVDatabaseHandle::GVDatabaseHandle(sqlite3* database)
    : m_database(database)
{
}

GVDatabaseHandle::~GVDatabaseHandle()
{
    for (auto& [text, cursor] : m_statementCache)
        cursor->close();
    m_lastStatement = nullptr;
    m_rewoundCursor = nullptr;
    m_statementCache.clear();
    sqlite3_close_v2(m_database);
}

std::shared_ptr<GVDatabaseHandle> GVDatabaseHandle::initWithPath(const pf::String& path)
{
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(path.utf8().c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_close_v2(database);
        return nullptr;
    }
    return std::shared_ptr<GVDatabaseHandle>(new GVDatabaseHandle(database));
}

template <typename Work> void GVDatabaseHandle::perform(const char* function, Work&& work)
{
    bool succeeded = false;
    std::string message;
    auto run = [&] {
        try {
            succeeded = work();
        } catch (const pf::Exception& exception) {
            databaseLog().error("%s %@\n%@", function, exception.reason(), pf::String(""));
        } catch (const std::exception& exception) {
            databaseLog().error("%s %@\n%@", function, pf::String::fromUTF8Lossy(exception.what()), pf::String(""));
        }
        if (!succeeded)
            message = sqlite3_errmsg(m_database);
    };
    if (m_transactionThread.load() == std::this_thread::get_id())
        run();
    else
        m_access.perform(run);
    if (!succeeded)
        reportErrorInFunction(function, message);
}

void GVDatabaseHandle::runTransaction(const std::function<void()>& work)
{
    m_access.perform([&] {
        if (sqlite3_exec(m_database, "begin", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(m_database);
            reportErrorInFunction("-[GVDatabaseHandle runTransaction:]", message);
        }
        m_transactionThread.store(std::this_thread::get_id());
        try {
            work();
        } catch (...) {
            m_transactionThread.store(std::thread::id());
            sqlite3_exec(m_database, "rollback", nullptr, nullptr, nullptr);
            throw;
        }
        m_transactionThread.store(std::thread::id());
        if (sqlite3_exec(m_database, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(m_database);
            sqlite3_exec(m_database, "rollback", nullptr, nullptr, nullptr);
            reportErrorInFunction("-[GVDatabaseHandle runTransaction:]", message);
        }
    });
}

sqlite3_stmt* GVDatabaseHandle::prepare(const pf::String& sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string text = sql.utf8();
    if (sqlite3_prepare_v2(m_database, text.c_str(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK
        || !statement) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

void GVDatabaseHandle::reportErrorInFunction(const char* function, const std::string& message)
{
    std::printf("%s: Could not run statement %s\n", function, message.c_str());
    std::fflush(stdout);
    pf::Exception::raise(className() + "StatementException", pf::String::fromUTF8Lossy(message));
}

bool GVDatabaseHandle::bindArguments(const pf::Array& arguments, sqlite3_stmt* statement)
{
    static const uint8_t emptyBlob = 0;
    int index = 0;
    for (const pf::Value& value : arguments) {
        ++index;
        int result = SQLITE_OK;
        switch (value.kind()) {
        case pf::Value::Kind::String: {
            thread_local std::string buffer;
            result = bindText(statement, index, value.stringValue(), buffer, SQLITE_TRANSIENT);
            break;
        }
        case pf::Value::Kind::Date:
            result = sqlite3_bind_double(statement, index, value.dateValue().timeIntervalSinceReferenceDate());
            break;
        case pf::Value::Kind::Bool:
            result = sqlite3_bind_int(statement, index, value.boolValue() ? 1 : 0);
            break;
        case pf::Value::Kind::Int64:
            result = sqlite3_bind_int64(statement, index, value.int64Value());
            break;
        case pf::Value::Kind::Double:
            result = sqlite3_bind_double(statement, index, value.doubleValue());
            break;
        case pf::Value::Kind::Data: {
            // A null pointer would bind NULL instead of an empty blob.
            const pf::Data& data = value.dataValue();
            const void* bytes = data.isEmpty() ? &emptyBlob : data.bytes();
            result = sqlite3_bind_blob64(statement, index, bytes, data.size(), SQLITE_TRANSIENT);
            break;
        }
        case pf::Value::Kind::Null:
            result = sqlite3_bind_null(statement, index);
            break;
        default:
            // Unsigned 64-bit numbers, collections, objects and absent values have no binding.
            break;
        }
        if (result != SQLITE_OK)
            return false;
    }
    return true;
}

bool GVDatabaseHandle::runStatement(const pf::String& sql, const pf::Array& arguments)
{
    perform("-[GVDatabaseHandle runStatement:arguments:]", [&] {
        sqlite3_stmt* statement = prepare(sql);
        if (!statement)
            return false;
        bindArguments(arguments, statement);
        int step = sqlite3_step(statement);
        bool stepped = step == SQLITE_ROW || step == SQLITE_DONE || step == SQLITE_OK;
        if (!stepped) {
            // Keep the step's message for the report: finalize would repeat it, but a later call could replace it.
            sqlite3_finalize(statement);
            return false;
        }
        return sqlite3_finalize(statement) == SQLITE_OK;
    });
    return true;
}

bool GVDatabaseHandle::runCachedStatement(const pf::String& sql, const pf::Array& arguments)
{
    perform("-[GVDatabaseHandle runStatement:arguments:]", [&] {
        GVDatabaseCursor* cursor = cursorForQuery(sql, arguments);
        int step;
        while ((step = sqlite3_step(cursor->statement())) == SQLITE_ROW) { }
        // A failed statement stays as it is until its next use resets it, so that its message is the one reported.
        if (step != SQLITE_DONE)
            return false;
        cursor->reset();
        return true;
    });
    return true;
}

bool GVDatabaseHandle::runSql(const pf::String& sql, const pf::Array& arguments)
{
    databaseLog().log("%s deprecated", "-[GVDatabaseHandle runSql:withArguments:]");
    return runStatement(sql, arguments);
}

GVDatabaseCursor* GVDatabaseHandle::cachedCursor(const pf::String& sql)
{
    // A caller asking again for the text it last ran (a loop of look-ups) is answered without hashing the text.
    if (!m_lastStatement || !sameText(m_lastStatement->first, sql)) {
        auto found = m_statementCache.find(sql);
        if (found == m_statementCache.end()) {
            m_rewoundCursor = nullptr;
            auto cursor = GVDatabaseCursor::initWithQuery(sql, *this);
            if (!cursor)
                pf::Exception::raise(
                    className() + "StatementException", pf::String::fromUTF8Lossy(sqlite3_errmsg(m_database)));
            found = m_statementCache.emplace(sql, std::move(cursor)).first;
            m_lastStatement = &*found;
            return found->second.get();
        }
        m_lastStatement = &*found;
    }
    GVDatabaseCursor* cursor = m_lastStatement->second.get();
    // One already rewound by readRows, and not handed out since, is rewound a second time for nothing.
    if (std::exchange(m_rewoundCursor, nullptr) != cursor)
        cursor->reset();
    return cursor;
}

GVDatabaseCursor* GVDatabaseHandle::cursorForQuery(const pf::String& sql, const pf::Array& arguments)
{
    GVDatabaseCursor* cursor = cachedCursor(sql);
    bindArguments(arguments, cursor->statement());
    return cursor;
}

void GVDatabaseHandle::readRows(GVDatabaseCursor& cursor, bool rawRows, pf::Array& rows)
{
    try {
        if (rawRows) {
            while (auto row = cursor.nextRowAsArray())
                rows.push_back(pf::Value(std::move(*row)));
        } else {
            while (auto row = cursor.nextRowAsDictionary())
                rows.push_back(pf::Value(std::move(*row)));
        }
    } catch (...) {
        // A cached statement left mid-way would hold its read transaction open.
        cursor.reset();
        throw;
    }
    if (cursor.reset())
        m_rewoundCursor = &cursor;
}

pf::Array GVDatabaseHandle::arrayForQuery(const pf::String& sql, const pf::Array& arguments, bool rawRows)
{
    pf::Array rows;
    perform("-[GVDatabaseHandle arrayForQuery:arguments:rawRows:]", [&] {
        readRows(*cursorForQuery(sql, arguments), rawRows, rows);
        return true;
    });
    return rows;
}

pf::Array GVDatabaseHandle::arrayForTextQuery(
    const pf::String& sql, std::initializer_list<std::reference_wrapper<const pf::String>> arguments, bool rawRows)
{
    pf::Array rows;
    perform("-[GVDatabaseHandle arrayForQuery:arguments:rawRows:]", [&] {
        GVDatabaseCursor* cursor = cachedCursor(sql);
        // SQLite reads the texts where they stand: readRows clears the bindings before this work ends, so one
        // buffer per parameter on this thread is enough.
        thread_local std::vector<std::string> buffers;
        if (buffers.size() < arguments.size())
            buffers.resize(arguments.size());
        int index = 0;
        for (const pf::String& text : arguments) {
            bindText(cursor->statement(), index + 1, text, buffers[static_cast<size_t>(index)], SQLITE_STATIC);
            ++index;
        }
        readRows(*cursor, rawRows, rows);
        return true;
    });
    return rows;
}

std::optional<pf::Array> GVDatabaseHandle::stringColumnDataForQuery(const pf::String& sql, const pf::Array& arguments)
{
    pf::Array column;
    perform("-[GVDatabaseHandle stringColumnDataForQuery:withArguments:]", [&] {
        sqlite3_stmt* statement = prepare(sql);
        if (!statement)
            return false;
        if (!arguments.empty())
            bindArguments(arguments, statement);
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (cell) {
                int length = sqlite3_column_bytes(statement, 0);
                column.push_back(
                    pf::Value(pf::String::fromUTF8Lossy(std::string_view(cell, static_cast<size_t>(length)))));
            } else {
                column.push_back(pf::Value::null());
            }
        }
        if (step != SQLITE_DONE) {
            sqlite3_finalize(statement);
            return false;
        }
        return sqlite3_finalize(statement) == SQLITE_OK;
    });
    if (column.empty())
        return std::nullopt;
    return column;
}

pf::Array GVDatabaseHandle::stringRowsForQuery(const pf::String& sql)
{
    pf::Array rows;
    perform("-[GVDatabaseHandle _stringRowsForQuery:]", [&] {
        auto callback = [](void* context, int count, char** values, char** names) -> int {
            pf::Dictionary row;
            for (int column = 0; column < count; ++column) {
                if (names[column] && values[column])
                    row.set(
                        pf::String::fromUTF8Lossy(names[column]), pf::Value(pf::String::fromUTF8Lossy(values[column])));
            }
            static_cast<pf::Array*>(context)->push_back(pf::Value(std::move(row)));
            return 0;
        };
        return sqlite3_exec(m_database, sql.utf8().c_str(), callback, &rows, nullptr) == SQLITE_OK;
    });
    return rows;
}

pf::Array GVDatabaseHandle::tableNames()
{
    return arrayForQuery("SELECT name FROM sqlite_master where type = 'table'");
}

pf::Array GVDatabaseHandle::columnInfoForTable(const pf::String& table)
{
    if (!isPlainIdentifier(table)) {
        databaseLog().error("Refusing table info for a name that is not a plain identifier: %@", table);
        return {};
    }
    return stringRowsForQuery(pf::String("pragma table_info(") + table + ")");
}

bool GVDatabaseHandle::passesIntegrityCheck()
{
    try {
        pf::Array rows = arrayForQuery("pragma quick_check(1)", {}, true);
        if (rows.empty())
            return false;
        const pf::Array& first = rows.front().arrayValue();
        return !first.empty() && first.front().isString() && first.front().stringValue() == "ok";
    } catch (const pf::Exception&) {
        return false;
    }
}

int64_t GVDatabaseHandle::hostParameterLimit() const
{
    return sqlite3_limit(m_database, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

pf::String GVDatabaseHandle::version()
{
    return pf::String("sqlite3 library version: ") + pf::String::fromUTF8Lossy(sqlite3_libversion());
}

pf::String GVDatabaseHandle::questionMarkListForCollection(const pf::Array& values)
{
    return questionMarkListForCount(values.size());
}

pf::String GVDatabaseHandle::questionMarkListForCount(size_t count)
{
    if (count == 0)
        return pf::String();
    if (count == 1)
        return "(?)";
    std::string list = "(?,";
    list.reserve(2 * count + 1);
    for (size_t index = 0; index + 2 < count; ++index)
        list += "?,";
    list += "?)";
    return pf::String(list);
}
