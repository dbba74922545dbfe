#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"

#include "platform/foundation/ThreadDictionary.h"
#include "platform/text/NumberFormatter.h"

pf::String GVAccessibilityLocalizedNumber(const pf::Value& number)
{
    if (!number.isNumber())
        return {};
    auto& dictionary = pf::threadDictionary();
    auto formatter = dictionary.object<pf::NumberFormatter>(GVThreadLocalLocalizedNumberFormatter);
    if (!formatter) {
        formatter = std::make_shared<pf::NumberFormatter>();
        formatter->setNumberStyle(pf::NumberFormatterDecimalStyle);
        formatter->setLocale(pf::Locale::current());
        dictionary.setObject(GVThreadLocalLocalizedNumberFormatter, formatter);
    }
    return formatter->string(number);
}
