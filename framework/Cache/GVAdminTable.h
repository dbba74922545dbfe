#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>

class GVDatabaseHandle;

// A key/domain/value table ("admin") kept beside a cache's own tables, holding its schema version, last access date
// and statistics. It does not own the handle: whoever owns both keeps the handle alive while the table is in use.
// No locking of its own; the handle serialises the statements. Failed statements throw as the handle's do.
class GVAdminTable {
public:
    // Creates the table when missing.
    explicit GVAdminTable(const std::shared_ptr<GVDatabaseHandle>&);

    bool hasDatabaseVersion();
    // 0 when absent.
    int64_t databaseVersion();
    void setDatabaseVersion(int64_t);
    // Stored as single-precision seconds since the reference date; now when none.
    void setLastAccessDate(std::optional<pf::Date>);
    std::optional<pf::Date> lastAccessDate();

    // Data goes to blobValue, numbers to intValue, strings and dates to stringValue; another kind has no column and
    // throws. A null domain matches rows by key alone.
    void setProperty(const pf::Value&, const pf::String& key, const pf::String& domain);
    // The stored value, or none when the key has no row.
    pf::Value blobValueForKey(const pf::String& key, const pf::String& domain);
    pf::Value stringValueForKey(const pf::String& key, const pf::String& domain);
    pf::Value numberValueForKey(const pf::String& key, const pf::String& domain);

private:
    std::shared_ptr<GVDatabaseHandle> handle() const;
    pf::Value firstValue(const char* column, const pf::String& key, const pf::String& domain);

    std::weak_ptr<GVDatabaseHandle> m_handle;
};
