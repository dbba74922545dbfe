/*
 * Reroutes three table view methods through the class registry and adds a helper that clears the
 * selection. Each entry that install() replaces is a small adapter: it checks the receiver,
 * unpacks the argument where there is one and calls the function of the same name here.
 */
#include "framework/Views/TableView+Override.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"

namespace TableView_Override {

namespace {

    pf::TableView& tableOf(pf::Object* receiver)
    {
        // Gives null for a null receiver as well as for an object that is no table view, and the
        // assertion checks that before the dereference.
        auto* table = dynamic_cast<pf::TableView*>(receiver);
        PF_ASSERT_PARAM(table);
        return *table;
    }

    bool flag(const pf::Arguments& arguments)
    {
        // A call without arguments reads as false.
        return !arguments.empty() && arguments[0].boolValue();
    }

} // namespace

void setShowsHorizontalScrollIndicator(pf::TableView& table, bool shows)
{
    // The qualified name turns off virtual dispatch, so a table view override is not entered.
    table.pf::ScrollView::setShowsHorizontalScrollIndicator(shows);
}

void setShowsVerticalScrollIndicator(pf::TableView& table, bool shows)
{
    table.pf::ScrollView::setShowsVerticalScrollIndicator(shows);
}

void _updateShowScrollIndicatorsFlag(pf::TableView&)
{
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    auto& registry = pf::ClassRegistry::shared();
    // The class may not be registered yet, and the lookup below needs an entry to modify.
    if (!registry.classNamed("TableView"))
        pf::registerTableViewClass(registry);
    auto entry = registry.classNamed("TableView");
    installed = true;
    entry->replaceMethod("setShowsHorizontalScrollIndicator:",
        pf::makeImplementation([](pf::Object* receiver, const pf::Arguments& arguments) {
            setShowsHorizontalScrollIndicator(tableOf(receiver), flag(arguments));
            return pf::Value();
        }),
        "v@:B");
    entry->replaceMethod("setShowsVerticalScrollIndicator:",
        pf::makeImplementation([](pf::Object* receiver, const pf::Arguments& arguments) {
            setShowsVerticalScrollIndicator(tableOf(receiver), flag(arguments));
            return pf::Value();
        }),
        "v@:B");
    entry->replaceMethod("_updateShowScrollIndicatorsFlag",
        pf::makeImplementation([](pf::Object* receiver, const pf::Arguments&) {
            _updateShowScrollIndicatorsFlag(tableOf(receiver));
            return pf::Value();
        }),
        "v@:");
}

} // namespace TableView_Override

namespace TableView_GVAdditions {

void deselectSelectedCell(pf::TableView& table, bool animated)
{
    // The path is read before the call that clears the selection.
    if (auto selected = table.indexPathForSelectedRow())
        table.deselectRowAtIndexPath(*selected, animated);
}

} // namespace TableView_GVAdditions
