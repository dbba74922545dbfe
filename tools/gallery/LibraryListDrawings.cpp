/*
 * Draws the book list with six made-up titles in place of a real library. The data source hands
 * out plain titled items, the list subclass turns them into cells through that same source, and
 * the render function puts the list in a window before it fills the two toolbars. A last layout
 * pass brings the toolbars into the picture.
 */
#include "framework/Bookshelf/GVLibraryBooksListViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <string>
#include <vector>

namespace Gallery {

namespace {

    using pf::Rect;

    // A library item that is only a title.
    class TitledItem : public pf::ManagedObject {
    public:
        explicit TitledItem(std::string title)
            : title(std::move(title))
        {
        }
        std::string title;
    };

    // One section of titled items.
    class TitledItems : public GVLibraryBooksDataSource {
    public:
        uint64_t sectionsCount() override { return 1; }
        // A section other than 0 is reported as empty, which matches the null that
        // objectAtIndexPath gives for it.
        uint64_t numberOfObjectsInSection(int64_t section) override { return section == 0 ? items.size() : 0; }
        std::optional<std::vector<pf::ManagedObjectRef>> allObjects() override { return items; }
        pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath& path) override
        {
            // With six items, rows 0 to 5 give an item, while row 6 or section 1 gives null
            // instead of reading past the end.
            return path.section() == 0 && path.row() < items.size() ? items[path.row()] : nullptr;
        }
        std::vector<pf::ManagedObjectRef> items;
    };

    // The list with cells that show the titles, the chosen one checked.
    class CheckedList : public GVLibraryBooksListViewController {
    public:
        std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(
            pf::TableView& table, const pf::IndexPath& path) override
        {
            // A cell may come back from the reuse queue with another row's content, so both the
            // text and the accessory are set below on every call.
            auto cell = table.dequeueReusableCellWithIdentifier("title");
            if (!cell)
                cell = pf::TableViewCell::create("title");
            // The cast gives null for a missing item as well as for an object of another type, and
            // the cell then shows an empty title.
            auto item = std::dynamic_pointer_cast<TitledItem>(dataSource()->objectAtIndexPath(path));
            cell->textLabel()->setText(pf::String(item ? item->title : std::string()));
            cell->setAccessoryType(path.row() == checkedRow ? pf::TableViewCellAccessoryType::Checkmark
                                                            : pf::TableViewCellAccessoryType::None);
            return cell;
        }
        // Counted from zero, so 1 checks the second row, "Bridges of the North".
        uint64_t checkedRow { 1 };
    };

    std::shared_ptr<const pf::BitmapImage> libraryList()
    {
        // Held by this function until the render has returned, so the list has its source for as
        // long as it is drawn.
        auto source = std::make_shared<TitledItems>();
        for (const char* title : { "A Field Guide to Moths", "Bridges of the North", "Cooking with Smoke",
                 "Deep Water Sailing", "Evening Stars", "Folk Tales Retold" })
            source->items.push_back(std::make_shared<TitledItem>(title));
        auto list = std::make_shared<CheckedList>();
        list->setDataSource(source);
        return renderInWindow({ 320, 360 }, [&](pf::Window& window) {
            window.setRootViewController(list);
            // As the library's container does, once the list is on screen.
            auto items = std::make_shared<const std::vector<std::shared_ptr<pf::BarButtonItem>>>(
                std::vector<std::shared_ptr<pf::BarButtonItem>> { list->searchBarItem() });
            list->setEmbeddedToolbarItems(items);
            list->sortingToolbar()->setItems({ pf::BarButtonItem::create("Title"), pf::BarButtonItem::create("Author"),
                                                 pf::BarButtonItem::create("Recent") },
                false);
            // The toolbars were filled after the list became the root, so this pass lays it out
            // again with their items.
            window.layoutIfNeeded();
        });
    }

} // namespace

std::vector<Drawing> libraryListDrawings()
{
    return {
        { "library_list",
            "The library as a list: the embedded toolbar with the search field as the header, "
            "titled rows, the second checked, the sorting toolbar along the bottom",
            [] { return onVirtualClock(libraryList); } },
    };
}

} // namespace Gallery
