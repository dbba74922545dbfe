/*
 * Wraps ICU time zones as shared immutable values and keeps one process-wide system zone. Lookups
 * by name yield a null zone when ICU does not know the identifier, and the queries answer a null
 * zone with null, zero or false. The system zone is detected on first use and cached under a mutex
 * until it is set or reset.
 */
#include "platform/text/TimeZone.h"

#include "platform/text/ICUSupport.h"

#include <mutex>
#include <optional>
#include <unicode/timezone.h>

namespace pf {

const icu::TimeZone* icu_support::toICU(const TimeZone& zone)
{
    return zone.impl() ? zone.impl()->zone.get() : nullptr;
}

namespace {

    std::mutex& systemLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::optional<TimeZone>& systemZone()
    {
        static std::optional<TimeZone> zone;
        return zone;
    }

} // namespace

TimeZone::TimeZone(std::shared_ptr<const Impl> zone)
    : m_zone(std::move(zone))
{
}

TimeZone TimeZone::named(const String& name)
{
    if (name.isEmpty())
        return {};
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_support::toICU(name)));
    icu::UnicodeString id;
    // For an identifier it does not know, ICU hands back a placeholder zone rather than failing,
    // so the identifier has to be checked.
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return {};
    return TimeZone(std::make_shared<const Impl>(std::move(zone)));
}

TimeZone TimeZone::gmt()
{
    static const TimeZone zone = named("GMT");
    return zone;
}

TimeZone TimeZone::system()
{
    // Held through detection so that concurrent first callers agree on one zone. gmt() does not
    // take this lock, so calling it below cannot deadlock.
    std::lock_guard lock(systemLock());
    auto& zone = systemZone();
    if (!zone) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        if (host && host->getID(id) != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
            zone = TimeZone(std::make_shared<const Impl>(std::move(host)));
        else
            zone = gmt();
    }
    return *zone;
}

void TimeZone::setSystem(const TimeZone& zone)
{
    std::lock_guard lock(systemLock());
    // A null zone clears the choice, as resetSystem() does, and the next system() call detects the
    // host's zone again.
    systemZone() = zone.isNull() ? std::nullopt : std::optional<TimeZone>(zone);
}

void TimeZone::resetSystem()
{
    std::lock_guard lock(systemLock());
    systemZone().reset();
}

String TimeZone::name() const
{
    if (!m_zone)
        return {};
    icu::UnicodeString id;
    m_zone->zone->getID(id);
    return icu_support::fromICU(id);
}

String TimeZone::abbreviation(Date date) const
{
    if (!m_zone)
        return {};
    bool daylight = isDaylightSavingTime(date);
    icu::UnicodeString text;
    // The fixed locale keeps the text independent of the user's language.
    m_zone->zone->getDisplayName(daylight, icu::TimeZone::SHORT, icu::Locale("en_US"), text);
    return icu_support::fromICU(text);
}

int64_t TimeZone::secondsFromGMT(Date date) const
{
    if (!m_zone)
        return 0;
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_zone->zone->getOffset(icu_support::toUDate(date.timeIntervalSinceReferenceDate()), false, raw, dst, status);
    // ICU reports both offsets in milliseconds, with false above marking the date as UTC. New York
    // in July gives -18000000 + 3600000, hence -14400 seconds. A failure gives 0, which a caller
    // cannot tell from GMT.
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool TimeZone::isDaylightSavingTime(Date date) const
{
    if (!m_zone)
        return false;
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_zone->zone->getOffset(icu_support::toUDate(date.timeIntervalSinceReferenceDate()), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

bool TimeZone::operator==(const TimeZone& other) const
{
    // Covers copies of one zone and two null zones without asking ICU. Otherwise identifiers
    // decide, so "UTC" and "GMT" differ although their offsets agree.
    if (m_zone == other.m_zone)
        return true;
    if (!m_zone || !other.m_zone)
        return false;
    return name() == other.name();
}

} // namespace pf
