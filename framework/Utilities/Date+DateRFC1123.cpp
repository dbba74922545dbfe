/*
 * Reads and writes HTTP dates through four formatters built together on first use. Reading tries
 * three layouts in turn and returns the first match, while writing has a formatter of its own.
 */
#include "framework/Utilities/Date+DateRFC1123.h"
#include "platform/text/DateFormatter.h"

namespace Date_DateRFC1123 {

namespace {

    // The readers and the writer are shared by every thread; each formatter takes its own turns.
    struct HTTPDateFormatters {
        pf::DateFormatter rfc1123;
        pf::DateFormatter rfc850;
        pf::DateFormatter asctime;
        pf::DateFormatter writer;

        HTTPDateFormatters()
        {
            // A fixed locale keeps day and month names English whatever the user's language.
            pf::Locale english("en_US");
            pf::TimeZone gmt = pf::TimeZone::gmt();
            for (auto* formatter : { &rfc1123, &rfc850, &asctime, &writer }) {
                formatter->setLocale(english);
                formatter->setTimeZone(gmt);
            }
            rfc1123.setDateFormat("EEE',' dd MMM yyyy HH':'mm':'ss z");
            rfc850.setDateFormat("EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z");
            asctime.setDateFormat("EEE MMM d HH':'mm':'ss yyyy");
            // The zone is quoted text here, not a field; it is true only because the formatter's
            // zone is set to GMT above.
            writer.setDateFormat("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'");
        }
    };

    HTTPDateFormatters& formatters()
    {
        // The language guarantees a single construction even when threads race to the first call.
        static HTTPDateFormatters shared;
        return shared;
    }

} // namespace

std::optional<pf::Date> dateFromRFC1123(const pf::String& text)
{
    if (text.isNull())
        return std::nullopt;
    auto& shared = formatters();
    if (auto date = shared.rfc1123.date(text))
        return date;
    if (auto date = shared.rfc850.date(text))
        return date;
    return shared.asctime.date(text);
}

pf::String rfc1123String(pf::Date date)
{
    return formatters().writer.string(date);
}

} // namespace Date_DateRFC1123
