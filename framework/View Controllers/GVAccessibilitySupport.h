#pragma once

#include "framework/View Controllers/GVAccessibilityLocalizedNumber.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/runtime/Method.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {
class Bundle;
class View;
} // namespace pf

// Own accessibility traits, bits of the platform's 64-bit trait mask.
inline constexpr uint64_t GVAccessibilityTraitSpacer = uint64_t(1) << 34;
inline constexpr uint64_t GVAccessibilityTraitTouchContainer = uint64_t(1) << 45;
inline constexpr uint64_t GVAccessibilityTraitMenuItem = uint64_t(1) << 52;
// The notification number for the platform's accessibility notification call.
inline constexpr uint32_t GVAccessibilityMoveToElementNotification = 1020;
inline constexpr const char* kGVAXScreenChangePopup = "AXScreenChangePopup";
inline constexpr const char* kGVAXForceUpdateToken = "AXForceUpdateChange";
// The attributed-text key that has the screen reader speak a run in a low pitch.
inline constexpr const char* GVAccessibilityTokenLowPitch = "AccessibilitySpeechLowPitch";
inline constexpr const char* GVAXDismissPopupNotification = "GVAXDismissPopupNotification";
// A grid cell's view tag is its item index plus this.
inline constexpr int64_t AXGVGridViewCellTagOffset = 10000;

// The names of the decorations GVAccessibilityInitialize installs, in installation order.
const std::vector<pf::String>& GVAccessibilitySafeCategoryNames();

// The process-wide install flag, YES at start; read by GVAccessibilityInitialize only.
void GVAccessibilitySetShouldInstallCategories(bool);
// With the flag set, installs every decoration in GVAccessibilitySafeCategoryNames() order; else nothing.
void GVAccessibilityInitialize();
// Sends _initializeSafeCategory to the named class; a name that names no class does nothing.
void GVAccessibilityInstallSafeCategory(const pf::String& className);

// The framework's resource bundle: the bundle that holds GVAccessibilitySafeCategory, which is the process's main
// bundle once that class is registered. Cached once found; until then every call looks again. Tests may set one.
std::shared_ptr<pf::Bundle> GVAccessibilityFrameworkBundle();
void GVAccessibilitySetFrameworkBundleForTesting(std::shared_ptr<pf::Bundle>);

// The entry of the "GVAccessibility" table, or null when the bundle is missing or the table has no entry.
pf::String GVAXLocString(const pf::String& key);
// The strings among `first` and `rest` (the first `count` - 1 of them) with a length, joined with ", "; other values
// are skipped. `first` is taken whatever it holds when it is a string of non-zero length.
pf::String GVAXStringForVariables(int64_t count, const pf::Value& first, const std::vector<pf::Value>& rest = {});
pf::String GVAXFormatInteger(int64_t);
// The value times 100 with the locale's percent sign, from one process-wide percent formatter whose maximum
// fraction digits each call sets.
pf::String GVAXFormatPercentage(uint64_t maximumFractionDigits, float value);
// The spoken duration: the table's format for the hours, minutes and seconds of the whole seconds, filled with
// their localised numbers; null when the table has no entry.
pf::String GVAXDurationDescription(double seconds);
// The key and arguments GVAXDurationDescription uses.
struct GVAXDurationParts {
    pf::String key;
    std::vector<int64_t> arguments;
};
GVAXDurationParts GVAXDurationKey(double seconds);

pf::Rect GVAXFrameFromBounds(pf::View&, const pf::Rect&);
pf::Rect GVAXFrameToBounds(pf::View&, const pf::Rect&);

// Runs the closure; any exception out of it becomes one system-log line and goes no further.
void GVAXPerformSafeBlock(const std::function<void()>&);

// Whether the method's arguments (after receiver and selector) are the stated ones: the same count, and each
// encoding equal to the stated type or to the object type of the class the stated type names.
bool GVAXMethodArgumentsMatch(const pf::Method&, const std::vector<pf::String>& types);
// Compares as GVAXMethodArgumentsMatch does; the outcome is neither returned nor reported.
void __GVAccessibilityValidateInstanceMethodArguments(const pf::Method&, const pf::String& className,
    const pf::String& selectorName, int64_t count, const std::vector<const char*>& types);
// Does nothing.
void GVAXAppendValidationError(const pf::String& message);
