/*
 * Adds spoken feedback to reordering books in a grid by wrapping two of the grid's methods. Each
 * wrapper runs the underlying method through performSuper, then builds its announcement from
 * values read by key off the grid or the cell. Grabbing a cell speaks its label; swapping speaks
 * the row and column worked out from the cell's tag. registerCategory has to run before either
 * wrapper, because category() dereferences the registry's answer unchecked.
 */
#include "framework/View Controllers/GVGridViewAccessibility.h"

#include "framework/Bookshelf/GVGridView.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/ui/Accessibility.h"

#include <mutex>

namespace {

using namespace Object_GVAccessibilitySafeCategory;

const pf::Class& category()
{
    return *pf::ClassRegistry::shared().classNamed(GVGridViewAccessibility::categoryName);
}

// A value that is not a number reads as 0, so the arithmetic on tags and column counts needs no
// check of its own.
int64_t integerForKey(const pf::Object& object, const pf::String& key)
{
    pf::Value value = gvaxValueForKey(object, key);
    return value.isNumber() ? value.int64Value() : 0;
}

void announce(const pf::String& text)
{
    pf::accessibilityPostNotification(pf::AccessibilityNotification::Announcement, pf::Value(text));
}

void describe(pf::ClassBuilder<GVGridViewAccessibility>& builder)
{
    builder.anyReceiverMethod("setGrabbedCell:", "v@:@", [](pf::Object* self, const pf::Arguments& arguments) {
        // Read before the underlying setter runs, since that call may replace the value. Comparing
        // old and new then keeps a repeated set of the same cell silent, and a null cell, which
        // ends a grab, announces nothing.
        pf::Value previous = gvaxValueForKey(*self, "_grabbedCell");
        GVAccessibilitySafeCategory::performSuper(category(), "setGrabbedCell:", self, arguments);
        pf::ObjectRef cell = arguments.empty() ? nullptr : arguments[0].objectValue();
        if (cell && (!previous.isObject() || previous.objectValue() != cell)) {
            pf::Value label = gvaxValueForKey(*cell, "accessibilityLabel");
            pf::String text = label.isString() ? label.stringValue() : pf::String("");
            announce(pf::format(GVAXLocString("started.moving.book"), text));
        }
        return pf::Value();
    });
    builder.anyReceiverMethod(
        "_swapGrabbedCell:withOtherCell:", "v@:@@", [](pf::Object* self, const pf::Arguments& arguments) {
            GVAccessibilitySafeCategory::performSuper(category(), "_swapGrabbedCell:withOtherCell:", self, arguments);
            pf::ObjectRef grabbed = arguments.empty() ? nullptr : arguments[0].objectValue();
            int64_t columns = integerForKey(*self, "numberOfColumns");
            // Tags carry a fixed offset, so subtracting it gives a zero-based index. With 3
            // columns, index 7 is spoken as row 3 (7 / 3 + 1), column 2 (7 % 3 + 1).
            int64_t index = (grabbed ? integerForKey(*grabbed, "tag") : 0) - AXGVGridViewCellTagOffset;
            // A column count of 0 would divide by zero; the grid is then treated as a single row,
            // so index 4 becomes row 1, column 5.
            int64_t row = columns != 0 ? index / columns + 1 : 1;
            int64_t column = columns != 0 ? index % columns + 1 : index + 1;
            announce("AXAnnouncementTypeReorderSound");
            announce(
                pf::format(GVAXLocString("finished.moving.book"), GVAXFormatInteger(row), GVAXFormatInteger(column)));
            return pf::Value();
        });
}

} // namespace

void GVGridViewAccessibility::registerCategory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The target class is registered before the category that names it.
        GVGridView::registerClass();
        // A class of that name registered first (a test's stand-in) keeps the name.
        if (pf::ClassRegistry::shared().classNamed(categoryName))
            return;
        registerSafeCategory<GVGridViewAccessibility>(
            pf::ClassRegistry::shared(), categoryName, GVGridView::className_, &describe);
    });
}
