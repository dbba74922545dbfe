/*
 * Writes numbers for speech with decimal formatters kept in the calling thread's dictionary. The
 * two public functions share one helper and differ only in the dictionary key and the grouping
 * choice.
 */
#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"

#include "platform/foundation/ThreadDictionary.h"
#include "platform/text/NumberFormatter.h"

namespace {

pf::String localizedNumber(const pf::Value& number, const char* key, bool grouping)
{
    if (!number.isNumber())
        return {};
    auto& dictionary = pf::threadDictionary();
    auto formatter = dictionary.object<pf::NumberFormatter>(key);
    if (!formatter) {
        formatter = std::make_shared<pf::NumberFormatter>();
        formatter->setNumberStyle(pf::NumberFormatterDecimalStyle);
        // Grouping and locale are set only when the formatter is made, so a key has to stay tied
        // to one grouping choice. Two choices under one key would both get the format of whichever
        // call came first.
        if (!grouping)
            formatter->setUsesGroupingSeparator(false);
        formatter->setLocale(pf::Locale::current());
        dictionary.setObject(key, formatter);
    }
    return formatter->string(number);
}

} // namespace

pf::String GVAccessibilityLocalizedNumber(const pf::Value& number)
{
    return localizedNumber(number, GVThreadLocalLocalizedNumberFormatter, true);
}

pf::String GVAccessibilityLocalizedNumberWithoutGroupingSeparator(const pf::Value& number)
{
    return localizedNumber(number, GVThreadLocalLocalizedNumberFormatterWithoutGrouping, false);
}
