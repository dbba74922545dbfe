/*
 * Lists the options of a media selection group in a table, after a row for Off, and reports the
 * outcome to a delegate. Tapping a row changes only the pending choice and the checkmarks; the
 * original choice is kept for Done to compare with. Controllers should come from create, which
 * registers the class whose selectors the buttons use. Neither action dismisses the controller
 * here; that is left to whoever receives the callback.
 */
#include "framework/AV/Views/GVSubtitlesViewController.h"

#include "framework/AV/Views/GVBackdropContentViewController.h"
#include "platform/fs/Bundle.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/Locale.h"

#include <mutex>

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

// Null matches nothing, not even another null, so a caller for which null means Off has to test
// for it separately.
bool sameOption(const std::shared_ptr<pf::MediaSelectionOption>& a, const std::shared_ptr<pf::MediaSelectionOption>& b)
{
    return a && b && a->isEqual(*b);
}

// The Done and Cancel actions arrive by selector.
void registerSubtitlesViewControllerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVSubtitlesViewController>(
            "GVSubtitlesViewController", "ViewController", [](pf::ClassBuilder<GVSubtitlesViewController>& builder) {
                builder.method(
                    "_doneButtonTapped", "v@:", [](GVSubtitlesViewController& controller, const pf::Arguments&) {
                        controller._doneButtonTapped();
                        return pf::Value();
                    });
                builder.method(
                    "_cancelButtonTapped", "v@:", [](GVSubtitlesViewController& controller, const pf::Arguments&) {
                        controller._cancelButtonTapped();
                        return pf::Value();
                    });
            });
    });
}

} // namespace

std::shared_ptr<GVSubtitlesViewController> GVSubtitlesViewController::create(
    std::shared_ptr<pf::MediaSelectionGroup> group, std::shared_ptr<pf::MediaSelectionOption> selectionOption)
{
    // Done before construction, so that the selector names are known by the time a bar button can
    // send one.
    registerSubtitlesViewControllerClass();
    return std::make_shared<GVSubtitlesViewController>(std::move(group), std::move(selectionOption));
}

GVSubtitlesViewController::GVSubtitlesViewController(
    std::shared_ptr<pf::MediaSelectionGroup> group, std::shared_ptr<pf::MediaSelectionOption> selectionOption)
    : m_selectionGroup(std::move(group))
    , m_originalSelectionOption(selectionOption)
    , m_selectedSelectionOption(std::move(selectionOption))
{
}

const std::shared_ptr<pf::NavigationItem>& GVSubtitlesViewController::navigationItem()
{
    // Made at the first request and then kept, so the title and the button set in viewDidLoad land
    // on the same item.
    if (!m_navigationItem)
        m_navigationItem = pf::NavigationItem::create();
    return m_navigationItem;
}

void GVSubtitlesViewController::viewDidLoad()
{
    pf::ViewController::viewDidLoad();
    navigationItem()->setTitle(localized("SUBTITLES"));
    // shared_from_this needs a controller that is already owned by a shared pointer, as one from
    // create is.
    navigationItem()->setRightBarButtonItems({ pf::BarButtonItem::createWithSystemItem(
        pf::BarButtonSystemItem::Done, shared_from_this(), "_doneButtonTapped") });
    auto root = view();
    m_tableView = pf::TableView::create(root->bounds(), pf::TableViewStyle::Grouped);
    m_tableView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    auto self = std::static_pointer_cast<GVSubtitlesViewController>(shared_from_this());
    m_tableView->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
    m_tableView->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
    root->addSubview(m_tableView);
}

void GVSubtitlesViewController::viewWillAppear(bool animated)
{
    pf::ViewController::viewWillAppear(animated);
    // The backdrop container need not be the direct parent: a navigation controller may sit
    // between, so the whole chain is searched up to the first match.
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        if (!std::dynamic_pointer_cast<GVBackdropContentViewController>(ancestor))
            continue;
        for (const auto& clear : { view(), std::static_pointer_cast<pf::View>(m_tableView) }) {
            if (!clear)
                continue;
            // Both the root view and the table would cover the blur, so each loses its background
            // and its opaque flag. Outside a backdrop container they keep their looks.
            clear->setBackgroundColor(std::nullopt);
            clear->setOpaque(false);
        }
        break;
    }
}

int64_t GVSubtitlesViewController::numberOfRowsInSection(pf::TableView&, int64_t)
{
    // The extra row is Off, which is there even without a group: three options give four rows, no
    // group gives one.
    return (m_selectionGroup ? int64_t(m_selectionGroup->options().size()) : 0) + 1;
}

std::shared_ptr<pf::MediaSelectionOption> GVSubtitlesViewController::selectionOptionAtIndexPath(
    const pf::IndexPath& path) const
{
    uint64_t row = path.row();
    // Row 0 is Off and has no option, and a row past the end gives null too. With three options,
    // row 1 is options()[0], row 3 is options()[2] and row 4 is null.
    if (row == 0 || !m_selectionGroup || row > m_selectionGroup->options().size())
        return nullptr;
    return m_selectionGroup->options()[row - 1];
}

void GVSubtitlesViewController::updateCheckmark(pf::TableViewCell& cell, const pf::IndexPath& path) const
{
    // Off has no option to compare, so its row is checked exactly when nothing is selected.
    bool checked = path.row() == 0 ? !m_selectedSelectionOption
                                   : sameOption(selectionOptionAtIndexPath(path), m_selectedSelectionOption);
    cell.setAccessoryType(checked ? pf::TableViewCellAccessoryType::Checkmark : pf::TableViewCellAccessoryType::None);
}

std::shared_ptr<pf::TableViewCell> GVSubtitlesViewController::cellForRowAtIndexPath(
    pf::TableView& table, const pf::IndexPath& path)
{
    const pf::String identifier = className();
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = pf::TableViewCell::create(identifier);
        // Set only on creation, since a reused cell keeps it.
        cell->textLabel()->setBackgroundColor(pf::Color::white().withAlpha(0.6));
    }
    // Text and checkmark are set on new and reused cells alike, because a reused cell may still
    // show those of another row.
    if (path.row() == 0)
        cell->textLabel()->setText(localized("Off"));
    else if (auto option = selectionOptionAtIndexPath(path))
        cell->textLabel()->setText(option->displayNameWithLocale(pf::Locale::current()));
    updateCheckmark(*cell, path);
    return cell;
}

void GVSubtitlesViewController::didSelectRowAtIndexPath(pf::TableView& table, const pf::IndexPath& path)
{
    // Row 0 yields null here, which is how Off is stored.
    m_selectedSelectionOption = selectionOptionAtIndexPath(path);
    // The checkmark has to leave the old row as well as reach the new one, so the visible rows are
    // all gone through. Rows off screen get theirs when the table asks for their cells.
    for (const auto& visible : table.indexPathsForVisibleRows()) {
        if (auto cell = table.cellForRowAtIndexPath(visible))
            updateCheckmark(*cell, visible);
    }
    // The checkmark shows the choice, so the row's own selection is taken away again.
    table.deselectRowAtIndexPath(path, true);
}

void GVSubtitlesViewController::_doneButtonTapped()
{
    auto listener = delegate();
    if (!listener)
        return;
    // Picking another option and then going back to the original one counts as a cancel, so the
    // delegate is not asked to apply the same option again.
    if (sameOption(m_originalSelectionOption, m_selectedSelectionOption))
        listener->subtitlesViewControllerDidCancel(*this);
    else
        listener->subtitlesViewController(*this, m_selectedSelectionOption, m_selectionGroup);
}

// Reports a cancel whatever row was tapped before; the pending choice is not passed on.
void GVSubtitlesViewController::_cancelButtonTapped()
{
    if (auto listener = delegate())
        listener->subtitlesViewControllerDidCancel(*this);
}
