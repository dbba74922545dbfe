/*
 * Gives GVSkipBackButton a spoken label that contains its skip interval. The label handler reads
 * _timeInterval from the receiver, has spokenSeconds turn it into whole seconds, localizes the
 * number and puts it into a localized format. Nothing is stored, so each query reflects the
 * current interval.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Format.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* name = "GVSkipBackButtonAccessibility";

// The skip-back button speaks its interval in whole seconds.
class GVSkipBackButtonAccessibility : public GVAccessibilitySafeCategory { };

// 0 counts as 30; other values are cut toward zero, NaN and out-of-range values clamped.
int64_t spokenSeconds(double interval)
{
    if (interval == 0)
        return 30;
    if (std::isnan(interval))
        return 0;
    // The largest int64_t has no exact double and rounds up to 2^63, so a value equal to high
    // would already overflow the cast; hence >= below.
    constexpr double high = static_cast<double>(std::numeric_limits<int64_t>::max());
    constexpr double low = static_cast<double>(std::numeric_limits<int64_t>::min());
    if (interval >= high)
        return std::numeric_limits<int64_t>::max();
    if (interval <= low)
        return std::numeric_limits<int64_t>::min();
    // 14.9 gives 14 and -2.5 gives -2. NaN and values too large for the cast have been dealt with
    // above.
    return static_cast<int64_t>(std::trunc(interval));
}

void describe(pf::ClassBuilder<GVSkipBackButtonAccessibility>& builder)
{
    builder.anyReceiverMethod("accessibilityLabel", "@@:", [](pf::Object* receiver, const pf::Arguments&) {
        double interval = Object_GVAccessibilitySafeCategory::gvaxValueForKey(*receiver, "_timeInterval").doubleValue();
        pf::String format = GVAXLocString("skip.back.button");
        // Without a format there is nothing to put the number into, so the answer is an empty
        // value.
        if (format.isNull())
            return pf::Value();
        pf::String seconds = GVAccessibilityLocalizedNumber(pf::Value(static_cast<long long>(spokenSeconds(interval))));
        return GVAXTextValue(pf::format(format, { pf::FormatArgument(seconds) }));
    });
}

} // namespace

void registerGVSkipBackButtonAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVSkipBackButtonAccessibility>(
        registry, name, "GVSkipBackButton", &describe);
}
