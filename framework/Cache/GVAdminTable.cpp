/*
 * Stores small properties as rows of one SQLite table, with a separate column for numbers, text
 * and data. The version and access date methods are thin wrappers that use fixed keys in the
 * domain "database". Writes go through setProperty(), which counts matching rows and then updates
 * or inserts; the value readers go through firstValue(). After construction the table reaches the
 * connection through a weak reference, so a call made once the handle is gone throws.
 */
#include "framework/Cache/GVAdminTable.h"

#include "framework/Cache/GVDatabaseHandle.h"
#include "platform/foundation/Exception.h"

namespace {

const pf::String versionKey("version");
const pf::String lastAccessDateKey("lastAccessDate");
const pf::String databaseDomain("database");

} // namespace

GVAdminTable::GVAdminTable(const std::shared_ptr<GVDatabaseHandle>& handle)
    : m_handle(handle)
{
    // The table has no unique constraint on key and domain. That a pair has one row rests on the
    // count made in setProperty(), so other code should not insert rows directly.
    handle->runStatement(pf::String("create table if not exists admin (pk ") + kCMDatabaseHandleIntegerPrimaryKey
        + ", domain " + kCMDatabaseHandleTextType + ", key " + kCMDatabaseHandleTextType + ", stringValue "
        + kCMDatabaseHandleTextType + ", intValue " + kCMDatabaseHandleIntegerType + ", blobValue "
        + kCMDatabaseHandleBlobType + ")");
}

std::shared_ptr<GVDatabaseHandle> GVAdminTable::handle() const
{
    auto handle = m_handle.lock();
    if (!handle)
        pf::Exception::raise("GVDatabaseHandleStatementException", "the admin table's database handle is gone");
    return handle;
}

bool GVAdminTable::hasDatabaseVersion()
{
    // This tells an absent version from a stored 0, which databaseVersion() reports alike. The
    // count arrives as the first cell of the first row.
    pf::Array rows = handle()->arrayForQuery("select count(*) from admin where key = ? and domain = ?",
        { pf::Value(versionKey), pf::Value(databaseDomain) }, true);
    return !rows.empty() && rows.front().arrayValue().firstObject().int64Value() > 0;
}

int64_t GVAdminTable::databaseVersion()
{
    return numberValueForKey(versionKey, databaseDomain).int64Value();
}

void GVAdminTable::setDatabaseVersion(int64_t version)
{
    setProperty(pf::Value(version), versionKey, databaseDomain);
}

void GVAdminTable::setLastAccessDate(std::optional<pf::Date> date)
{
    // A float has 24 significant bits, so near 700,000,000 seconds neighbouring values are 64
    // seconds apart and the stored date can be off by up to 32 seconds. Do not use it for exact
    // comparisons.
    float seconds = static_cast<float>(date.value_or(pf::Date::now()).timeIntervalSinceReferenceDate());
    setProperty(pf::Value(seconds), lastAccessDateKey, databaseDomain);
}

std::optional<pf::Date> GVAdminTable::lastAccessDate()
{
    pf::Value value = numberValueForKey(lastAccessDateKey, databaseDomain);
    // A missing row gives none and an empty cell gives null; neither is a number, so both mean
    // that no date is stored.
    if (!value.isNumber())
        return std::nullopt;
    return pf::Date::fromReferenceTime(value.doubleValue());
}

void GVAdminTable::setProperty(const pf::Value& value, const pf::String& key, const pf::String& domain)
{
    auto database = handle();
    // Null and empty differ here: an empty domain is still compared with the column, while a null
    // one leaves the domain out of the statement.
    bool withDomain = !domain.isNull();
    pf::Array keyArguments
        = withDomain ? pf::Array { pf::Value(key), pf::Value(domain) } : pf::Array { pf::Value(key) };
    pf::Array rows = database->arrayForQuery(withDomain ? "select count(*) from admin where key = ? and domain = ?"
                                                        : "select count(*) from admin where key = ?",
        keyArguments, true);
    bool hasRows = !rows.empty() && rows.front().arrayValue().firstObject().int64Value() > 0;

    // The column name is one of three constants: it is the only text put into these statements.
    const char* column = nullptr;
    if (value.isData())
        column = "blobValue";
    else if (value.isNumber())
        column = "intValue";
    else if (value.isString() || value.isDate())
        column = "stringValue";
    // Raised before the update or insert is built, so an unsupported value leaves the table
    // unchanged.
    if (!column)
        pf::Exception::raise(database->className() + "StatementException", "no column for a value of this kind");

    if (hasRows) {
        // Placeholders are filled by position, and "set" comes before "where": the value must be
        // first, then the key, then the domain if there is one.
        pf::Array arguments { value };
        arguments.insert(arguments.end(), keyArguments.begin(), keyArguments.end());
        // With a null domain this changes every row that has the key, whatever its domain. Only
        // the chosen column is set; the row's other value columns keep what they held.
        database->runCachedStatement(pf::String("update admin set ") + column
                + (withDomain ? " = ? where key = ? and domain = ?" : " = ? where key = ?"),
            arguments);
    } else if (withDomain) {
        database->runCachedStatement(pf::String("insert into admin (key, domain, ") + column + ") values (?,?,?)",
            { pf::Value(key), pf::Value(domain), value });
    } else {
        // The domain cell stays NULL, and NULL never equals a bound value in SQL, so this row is
        // found only by lookups with a null domain.
        database->runCachedStatement(
            pf::String("insert into admin (key, ") + column + ") values (?,?)", { pf::Value(key), value });
    }
}

pf::Value GVAdminTable::firstValue(const char* column, const pf::String& key, const pf::String& domain)
{
    bool withDomain = !domain.isNull();
    pf::String sql
        = pf::String("select ") + column + " from admin where key = ?" + (withDomain ? " and domain = ?" : "");
    pf::Array rows = handle()->arrayForQuery(
        sql, withDomain ? pf::Array { pf::Value(key), pf::Value(domain) } : pf::Array { pf::Value(key) }, true);
    // The query has no ordering, so when a null domain matches several rows, the value comes from
    // whichever row SQLite returns first.
    if (rows.empty())
        return {};
    return rows.front().arrayValue().firstObject();
}

pf::Value GVAdminTable::blobValueForKey(const pf::String& key, const pf::String& domain)
{
    return firstValue("blobValue", key, domain);
}

pf::Value GVAdminTable::stringValueForKey(const pf::String& key, const pf::String& domain)
{
    return firstValue("stringValue", key, domain);
}

pf::Value GVAdminTable::numberValueForKey(const pf::String& key, const pf::String& domain)
{
    return firstValue("intValue", key, domain);
}
