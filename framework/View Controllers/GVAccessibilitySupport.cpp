/*
 * Installs the screen-reader decorations and supplies what their code needs: localised text,
 * spoken numbers and durations, frame conversion and a guard against exceptions. Installation runs
 * through the class registry by name, so a category that is not registered is passed over. Spoken
 * durations are built in two steps, a key with its numbers and then the table's format for that
 * key, and so depend on the cached bundle. The bundle and the percent formatter are shared without
 * a lock.
 */
#include "framework/View Controllers/GVAccessibilitySupport.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/GVGridViewAccessibility.h"
#include "framework/View Controllers/GVGridViewCellAccessibility.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "platform/log/SystemLog.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/NumberFormatter.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <cmath>
#include <execinfo.h>

namespace {

// Clearing the flag after an installation removes nothing; it only keeps later
// GVAccessibilityInitialize calls from doing any work.
std::atomic<bool> shouldInstallCategories { true };

// Used from the main thread only, as the screen reader's requests are.
std::shared_ptr<pf::Bundle>& cachedBundle()
{
    static std::shared_ptr<pf::Bundle> bundle;
    return bundle;
}

} // namespace

const std::vector<pf::String>& GVAccessibilitySafeCategoryNames()
{
    // Order matters because the earlier implementation is captured at installation, inherited ones
    // included. A parent class's decoration has to stand before a child's if the child's is to
    // reach it through performSuper, and of two on the same class the later one calls the earlier.
    static const std::vector<pf::String> names {
        "GVUIViewAccessibility",
        "GVAccessibilityLabelAccessibility",
        "GVExpandingLabelAccessibility",
        "GVNowPlayingBackButtonAccessibility",
        "GVGridViewCellAccessibility",
        "GVViewControllerAccessibility",
        "GVGridViewAccessibility",
        "GVPopupControllerAccessibility",
        "GVFlipViewTransitionAccessibility",
        "GVPopoverViewAccessibility",
        "KRNoteEditorControllerAccessibility",
        "KRAnnotationPopoverViewControllerAccessibility",
        "KRMarginNotesControllerAccessibility",
        "KRHighlightedTextLabelAccessibility",
        "GVSkipBackButtonAccessibility",
        "GVSearchFieldAccessibility",
        "GVRadialProgressButtonAccessibility",
    };
    return names;
}

void GVAccessibilitySetShouldInstallCategories(bool install)
{
    shouldInstallCategories = install;
}

void GVAccessibilityInitialize()
{
    // With the flag cleared the grid categories are not registered here either.
    if (!shouldInstallCategories)
        return;
    // The decorations built so far register with their targets here, so that installation finds both by name.
    GVGridViewCellAccessibility::registerCategory();
    GVGridViewAccessibility::registerCategory();
    for (const auto& name : GVAccessibilitySafeCategoryNames())
        GVAccessibilityInstallSafeCategory(name);
}

void GVAccessibilityInstallSafeCategory(const pf::String& className)
{
    auto& registry = pf::ClassRegistry::shared();
    auto category = registry.classNamed(className);
    // A class of this name that was not set up by registerSafeCategory may lack the operation, so
    // it is skipped instead of being sent a selector it does not answer.
    if (!category || !category->respondsToSelector("_initializeSafeCategory", pf::MethodSide::Class))
        return;
    registry.performClassMethod(*category, "_initializeSafeCategory");
}

std::shared_ptr<pf::Bundle> GVAccessibilityFrameworkBundle()
{
    auto& bundle = cachedBundle();
    if (!bundle && pf::ClassRegistry::shared().classNamed(GVAccessibilitySafeCategory::className_))
        bundle = pf::Bundle::mainBundle();
    return bundle;
}

void GVAccessibilitySetFrameworkBundleForTesting(std::shared_ptr<pf::Bundle> bundle)
{
    // Setting null empties the cache, so the next request looks for the bundle again.
    cachedBundle() = std::move(bundle);
}

pf::String GVAXLocString(const pf::String& key)
{
    auto bundle = GVAccessibilityFrameworkBundle();
    if (!bundle)
        return {};
    // An entry whose text equals its key is also taken for a missing one.
    pf::String text = bundle->localizedString(key, "", "GVAccessibility");
    // The bundle answers the key itself when the table has no entry.
    if (text == key)
        return {};
    return text;
}

pf::String GVAXStringForVariables(int64_t count, const pf::Value& first, const std::vector<pf::Value>& rest)
{
    std::u16string result;
    if (first.isString())
        result = first.stringValue().characters();
    // The count includes `first`, and the guard keeps a count of 0 or less from becoming a huge
    // unsigned number. With a count of 3 and rest "a", "", "b", two values are looked at and only
    // "a" is added.
    size_t others = count > 1 ? std::min<size_t>(static_cast<size_t>(count - 1), rest.size()) : 0;
    for (size_t i = 0; i < others; ++i) {
        if (!rest[i].isString() || rest[i].stringValue().isEmpty())
            continue;
        // The separator depends on the text so far, not on the position, so an empty or non-string
        // `first` leaves no leading comma.
        if (!result.empty())
            result += u", ";
        result += rest[i].stringValue().characters();
    }
    return pf::String(result);
}

pf::String GVAXFormatInteger(int64_t value)
{
    return GVAccessibilityLocalizedNumber(pf::Value(static_cast<long long>(value)));
}

pf::String GVAXFormatPercentage(uint64_t maximumFractionDigits, float value)
{
    // The digits set below stay on this shared formatter until the next call, so setting and
    // formatting must not interleave with another thread's call.
    static auto formatter = [] {
        auto made = std::make_shared<pf::NumberFormatter>();
        made->setNumberStyle(pf::NumberFormatterPercentStyle);
        return made;
    }();
    // The limit keeps a large 64-bit request from wrapping in the cast: 4294967296 would otherwise
    // become 0.
    formatter->setMaximumFractionDigits(static_cast<uint32_t>(std::min<uint64_t>(maximumFractionDigits, UINT32_MAX)));
    return formatter->string(pf::Value(static_cast<double>(value)));
}

// Builds the table key and its arguments side by side, so that the numbers stand in the order of
// the units in the key. 3725 seconds gives "hours.singular.minutes.plural.seconds.plural" with 1,
// 2 and 5.
GVAXDurationParts GVAXDurationKey(double seconds)
{
    // The floor, clamped into the signed 64-bit range (NaN counts as 0).
    int64_t s = pf::clampToInteger(std::floor(seconds), INT64_MIN, INT64_MAX);
    // Only exactly 1 is singular; 0 and negative numbers take the plural key.
    auto count = [](int64_t n, const char* unit) { return pf::String(unit) + (n == 1 ? ".singular" : ".plural"); };
    // Negative durations end here too: -0.5 is floored to -1 and gives "seconds.plural" with -1.
    if (s <= 59)
        return { count(s, "seconds"), { s } };
    if (s <= 3599) {
        // 125 gives "minutes.plural.seconds.plural" with 2 and 5, while 120 gives "minutes.plural"
        // with 2 alone.
        int64_t m = s / 60, r = s % 60;
        pf::String key = count(m, "minutes");
        if (r == 0)
            return { key, { m } };
        return { key + "." + count(r, "seconds"), { m, r } };
    }
    int64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    GVAXDurationParts parts { count(h, "hours"), { h } };
    // Above an hour a zero part leaves both the key and the arguments: 3605 gives
    // "hours.singular.seconds.plural" with 1 and 5, and 7200 gives "hours.plural" with 2.
    if (m >= 1) {
        parts.key = parts.key + "." + count(m, "minutes");
        parts.arguments.push_back(m);
    }
    if (r >= 1) {
        parts.key = parts.key + "." + count(r, "seconds");
        parts.arguments.push_back(r);
    }
    return parts;
}

pf::String GVAXDurationDescription(double seconds)
{
    GVAXDurationParts parts = GVAXDurationKey(seconds);
    pf::String format = GVAXLocString(parts.key);
    // Without a format there is nothing to say.
    if (format.isNull())
        return {};
    std::vector<pf::FormatArgument> arguments;
    // The numbers go in as text already localised, so the table's formats need string
    // placeholders, one for each unit in the key.
    for (int64_t argument : parts.arguments)
        arguments.emplace_back(GVAccessibilityLocalizedNumber(pf::Value(static_cast<long long>(argument))));
    return pf::format(format, arguments);
}

namespace {

// A window's rectangle in screen coordinates, and back: a window lies in screen space.
pf::Rect mapRect(const pf::Rect& rect, const std::function<pf::Point(pf::Point)>& map)
{
    // All four corners are mapped because a rotation can make any of them the outermost. A quarter
    // turn taking (x, y) to (-y, x) turns the rect 0, 0, 10, 20 into -20, 0, 20, 10.
    pf::Rect r = rect.standardized();
    pf::Point corners[4]
        = { { r.minX(), r.minY() }, { r.maxX(), r.minY() }, { r.minX(), r.maxY() }, { r.maxX(), r.maxY() } };
    // The infinite starting values let the first corner set all four limits.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (pf::Point corner : corners) {
        pf::Point p = map(corner);
        minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
    }
    return pf::Rect(minX, minY, maxX - minX, maxY - minY);
}

pf::Rect windowToScreen(pf::Window& window, const pf::Rect& rect)
{
    return mapRect(rect, [&](pf::Point p) { return window.layer().convertPointToLayer(p, nullptr); });
}

pf::Rect screenToWindow(pf::Window& window, const pf::Rect& rect)
{
    return mapRect(rect, [&](pf::Point p) { return window.layer().convertPointFromLayer(p, nullptr); });
}

} // namespace

// Under a rotated window the result is the enclosing rectangle, so GVAXFrameToBounds need not give
// back the rectangle passed in here.
pf::Rect GVAXFrameFromBounds(pf::View& view, const pf::Rect& rect)
{
    // The toolkit's own conversion to the screen: through the window when there is one.
    pf::Rect inWindow = view.convertRectToView(rect, nullptr);
    auto window = view.window();
    if (isRel0700OrLater())
        return window ? windowToScreen(*window, inWindow) : inWindow;
    if (!window)
        return inWindow;
    return windowToScreen(*window, inWindow);
}

pf::Rect GVAXFrameToBounds(pf::View& view, const pf::Rect& rect)
{
    // Without a window the rectangle is taken as it stands, and the null view passed below matches
    // the one GVAXFrameFromBounds converts to.
    auto window = view.window();
    pf::Rect inWindow = window ? screenToWindow(*window, rect) : rect;
    return view.convertRectFromView(inWindow, window.get());
}

void GVAXPerformSafeBlock(const std::function<void()>& block)
{
    auto report = [](const pf::String& name, const pf::String& reason) {
        // The exception carries no trace of its own; the symbols are those of the place that caught it.
        void* frames[64];
        int depth = backtrace(frames, 64);
        pf::Array symbols;
        // The array and its strings are one allocation, so the single free releases them together
        // and the symbols have to be read before it. On failure the result is null and the logged
        // trace stays empty.
        if (char** names = backtrace_symbols(frames, depth)) {
            for (int i = 0; i < depth; ++i)
                symbols.push_back(pf::String(names[i]));
            free(names);
        }
        // The log client is opened at the first caught exception and kept for later ones.
        static auto client = pf::SystemLog::open("GVAccessibility", "com.vornel.podcasts.gvframeworks");
        pf::SystemLogMessage entry;
        entry.set("Message",
            pf::format("Caught exception '%@' while performing safe block; reason: '%@'. Stacktrace: %@.", name, reason,
                pf::Value(symbols)));
        entry.set("Level", "3");
        client->send(entry);
    };
    try {
        block();
    } catch (const pf::Exception& exception) {
        report(exception.name(), exception.reason());
    } catch (const std::exception& exception) {
        // The text of what() has no promised encoding, hence the lossy conversion.
        report("std::exception", pf::String::fromUTF8Lossy(exception.what()));
    } catch (...) {
        report("unknown", "an exception of unknown type");
    }
}

bool GVAXMethodArgumentsMatch(const pf::Method& method, const std::vector<pf::String>& types)
{
    // Comparing the counts first keeps every index below within the method's arguments.
    if (method.argumentCount() != types.size())
        return false;
    for (size_t i = 0; i < types.size(); ++i) {
        pf::String encoding = method.argumentType(i);
        if (encoding.isNull())
            return false;
        // A stated "GVPopoverView" matches the encoding @"GVPopoverView", and a stated "q" matches
        // a plain q.
        if (encoding != types[i] && encoding != pf::String("@\"") + types[i] + "\"")
            return false;
    }
    return true;
}

void __GVAccessibilityValidateInstanceMethodArguments(const pf::Method& method, const pf::String&, const pf::String&,
    int64_t count, const std::vector<const char*>& types)
{
    std::vector<pf::String> stated;
    size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    // A missing or null type becomes a null string, so the list keeps the stated count: a count of
    // 3 with two types still compares as three arguments. A negative count compares as none.
    for (size_t i = 0; i < wanted; ++i)
        stated.push_back(i < types.size() && types[i] ? pf::String(types[i]) : pf::String());
    [[maybe_unused]] bool matches = GVAXMethodArgumentsMatch(method, stated);
}

void GVAXAppendValidationError(const pf::String&)
{
}
