#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

namespace pf {

// A time zone by name ("Europe/Paris", "GMT"). A default-constructed zone is null. Copies share one immutable
// zone, so passing zones around is cheap.
class TimeZone {
public:
    TimeZone() = default;

    // The zone of an Olson name or of a known abbreviation ("EST", "UTC"); null when there is none.
    static TimeZone named(const String& nameOrAbbreviation);
    static TimeZone gmt();
    // The process's system time zone: the host's zone (TZ or /etc/localtime) unless setSystem() chose one.
    static TimeZone system();
    static void setSystem(const TimeZone&);
    static void resetSystem();

    bool isNull() const { return !m_zone; }
    // The zone's identifier; null for the null zone.
    String name() const;
    // The short name at that moment ("CET", "CEST", "GMT+1"); null for the null zone.
    String abbreviation(Date) const;
    int64_t secondsFromGMT(Date) const;
    bool isDaylightSavingTime(Date) const;

    // Same identifier.
    bool operator==(const TimeZone& other) const;
    bool operator!=(const TimeZone& other) const { return !(*this == other); }

    struct Impl; // the ICU zone, for platform/text only
    const Impl* impl() const { return m_zone.get(); }

private:
    explicit TimeZone(std::shared_ptr<const Impl>);
    std::shared_ptr<const Impl> m_zone;
};

} // namespace pf
