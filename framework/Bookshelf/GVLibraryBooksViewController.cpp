/*
 * Holds what the library's item controllers share: the predicate, the link to the data source, the
 * embedded toolbar and the wiring of the search field. A new predicate or search text takes one
 * path: the data source reloads, then the virtual repopulateDisplay lets the subclass redraw. The
 * toolbar and the search bar item are made on first use and cached until releaseViews. The field
 * comes from searchField, which a subclass can build with makeSearchField, and its edits return
 * through the action registered in the constructor.
 */
#include "framework/Bookshelf/GVLibraryBooksViewController.h"

#include "framework/Bookshelf/GVGridViewCell.h"
#include "platform/fs/Bundle.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/Locale.h"

#include <mutex>

namespace {

// Predicates have no equality of their own; one that parses back the same way filters the same way.
bool predicatesEqual(const pf::PredicateRef& a, const pf::PredicateRef& b)
{
    // Covers one shared predicate and two nulls; a null against a predicate is unequal.
    if (a == b)
        return true;
    return a && b && a->predicateFormat() == b->predicateFormat();
}

} // namespace

GVLibraryBooksViewController::GVLibraryBooksViewController(const pf::String& nibName)
    : GVViewController(nibName)
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVLibraryBooksViewController>("GVLibraryBooksViewController",
            "GVViewController", [](pf::ClassBuilder<GVLibraryBooksViewController>& builder) {
                // This entry lets the field's action reach the method by name, so the name must
                // match the one makeSearchField passes to addTarget. A call without arguments
                // passes a null sender.
                builder.method("searchTextDidChange:", "v@:@",
                    [](GVLibraryBooksViewController& controller, const pf::Arguments& arguments) {
                        controller.searchTextDidChange(arguments.empty() ? nullptr : arguments[0].objectValue());
                        return pf::Value();
                    });
            });
    });
}

GVLibraryBooksViewController::~GVLibraryBooksViewController()
{
    // The base destructor cannot reach this class's releaseViews.
    GVLibraryBooksViewController::releaseViews();
}

void GVLibraryBooksViewController::setMainPredicate(pf::PredicateRef predicate)
{
    if (predicatesEqual(m_mainPredicate, predicate)) {
        // An unchanged predicate still leads to a reload when the sections should follow another
        // key path than the source uses now. Without a source both strings are default ones and
        // nothing happens.
        auto wanted = m_dataSource ? sectionNameKeyPathForDataSource(*m_dataSource) : pf::String();
        auto current = m_dataSource ? m_dataSource->currentSectionNameKeyPath() : pf::String();
        if (wanted == current)
            return;
    } else {
        m_mainPredicate = std::move(predicate);
        if (!m_mainPredicate)
            return;
    }
    if (m_dataSource) {
        m_dataSource->reloadData();
        repopulateDisplay();
    }
}

void GVLibraryBooksViewController::setCellPrototype(const pf::ClassRef& prototype)
{
    // The cell class must be registered before the lookup by name can find it. Null, or a class
    // that does not descend from it, is ignored and the earlier prototype stays.
    GVGridViewCell::registerClass();
    auto cellClass = pf::ClassRegistry::shared().classNamed(GVGridViewCell::className_);
    if (prototype && cellClass && prototype->isSubclassOfClass(*cellClass))
        m_cellPrototype = prototype;
}

std::optional<std::vector<pf::ManagedObjectRef>> GVLibraryBooksViewController::allObjects() const
{
    return m_dataSource ? m_dataSource->allObjects() : std::nullopt;
}

void GVLibraryBooksViewController::repopulateDisplay()
{
    // This level has nothing to redraw; it only makes the controller the source's delegate.
    if (m_dataSource)
        m_dataSource->setDelegate(self());
}

void GVLibraryBooksViewController::viewWillAppear(bool animated)
{
    // The reload comes first, so a subclass that calls up before its own layout finds current
    // data.
    if (m_dataSource)
        m_dataSource->reloadData();
    GVViewController::viewWillAppear(animated);
}

void GVLibraryBooksViewController::viewDidDisappear(bool animated)
{
    GVViewController::viewDidDisappear(animated);
}

std::shared_ptr<GVToolbar> GVLibraryBooksViewController::embeddedToolbar()
{
    // The result is null while wantsEmbeddedToolbar declines. Before the view is loaded the width
    // is 0; setEmbeddedToolbarItems sets the frame again when items arrive.
    if (!m_embeddedToolbar && wantsEmbeddedToolbar()) {
        double width = isViewLoaded() ? view()->bounds().size.width : 0;
        auto toolbar = GVToolbar::create({ { 0, 0 }, { width, embeddedToolbarHeight } });
        toolbar->setTranslucent(true);
        toolbar->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
        m_embeddedToolbar = std::move(toolbar);
    }
    return m_embeddedToolbar;
}

void GVLibraryBooksViewController::setEmbeddedToolbarItems(GVBarButtonItems items)
{
    if (GVBarButtonItemsEqual(m_embeddedToolbarItems, items))
        return;
    // The items are stored even if no toolbar is wanted.
    m_embeddedToolbarItems = std::move(items);
    if (m_embeddedToolbarItems && !m_embeddedToolbarItems->empty()) {
        auto toolbar = embeddedToolbar();
        if (!toolbar)
            return;
        toolbar->setItems(*m_embeddedToolbarItems, false);
        // The loaded view's width: asking for the view here would load it, and a subclass's loadView may set items.
        toolbar->setFrame({ { 0, 0 }, { isViewLoaded() ? view()->bounds().size.width : 0, embeddedToolbarHeight } });
        toolbar->setNeedsLayout();
    } else {
        // Without items the toolbar goes, and contentOffsetForTop falls back to 0.
        m_embeddedToolbar.reset();
    }
}

pf::Point GVLibraryBooksViewController::contentOffsetForTop() const
{
    // Scrolling by the toolbar's height puts it just above the visible area: 44 high gives y 44.
    // The member is read directly, so that asking does not create a toolbar.
    return { 0, m_embeddedToolbar ? m_embeddedToolbar->frame().size.height : 0 };
}

std::shared_ptr<pf::BarButtonItem> GVLibraryBooksViewController::searchBarItem()
{
    if (!m_searchBarItem)
        m_searchBarItem = pf::BarButtonItem::createWithCustomView(searchField());
    return m_searchBarItem;
}

pf::String GVLibraryBooksViewController::searchText()
{
    auto field = searchField();
    return field ? field->text() : pf::String();
}

void GVLibraryBooksViewController::setSearchText(const pf::String& text)
{
    // Equal text returns early, which spares a reload.
    if (searchText() == text)
        return;
    // Setting the text in code does not send the editing-changed event, so the search is started
    // by hand afterwards.
    setSearchTextWithoutSearching(text);
    searchTextDidChange(shared_from_this());
}

void GVLibraryBooksViewController::setSearchTextWithoutSearching(const pf::String& text)
{
    if (auto field = searchField())
        field->setText(text);
}

void GVLibraryBooksViewController::searchTextDidChange(const pf::ObjectRef&)
{
    // Both the field's action and setSearchText arrive here. The source reloads before the display
    // reads from it.
    if (m_dataSource)
        m_dataSource->reloadData();
    repopulateDisplay();
}

void GVLibraryBooksViewController::releaseViews()
{
    GVViewController::releaseViews();
    // The items must be forgotten along with the toolbar: if they stayed, setting the same ones
    // again would count as no change and no toolbar would be made.
    m_embeddedToolbarItems.reset();
    m_embeddedToolbar.reset();
    m_searchBarItem.reset();
}

std::shared_ptr<GVSearchField> GVLibraryBooksViewController::makeSearchField(
    const pf::Rect& frame, std::weak_ptr<pf::TextFieldDelegate> delegate)
{
    auto field = GVSearchField::create(frame);
    field->setAutocorrectionType(pf::TextAutocorrectionType::No);
    field->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
    field->setAutocapitalizationType(pf::TextAutocapitalizationType::None);
    field->setFont(pf::Font::systemFont(14));
    field->setReturnKeyType(pf::ReturnKeyType::Search);
    field->setEnablesReturnKeyAutomatically(true);
    field->setClearButtonMode(pf::TextFieldViewMode::Always);
    // shared_from_this needs a controller already owned by a shared pointer, so this method cannot
    // be called from a constructor.
    field->addTarget(shared_from_this(), "searchTextDidChange:", pf::ControlEventEditingChanged);
    field->setPlaceholder(pf::Bundle::mainBundle()->localizedString("Search", "", pf::String()));
    field->setDelegate(std::move(delegate));
    auto languages = pf::Locale::preferredLanguages();
    if (!languages.empty()) {
        // The first preferred language decides the side on which text starts: right for Arabic,
        // left for English. With no language listed, the field keeps its own alignment.
        bool rightToLeft
            = pf::Locale::characterDirectionForLanguage(languages.front()) == pf::LanguageDirection::RightToLeft;
        field->setTextAlignment(rightToLeft ? pf::TextField::Alignment::Right : pf::TextField::Alignment::Left);
    }
    return field;
}
