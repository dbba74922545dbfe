/*
 * Lays out a text field and a cancel button by hand and turns what happens in them into calls on
 * the bar's own delegate. Editing questions and events come in through a private field delegate,
 * while button taps and text changes come in as actions under names registered with the class
 * registry. Each of these paths locks the weakly held delegate just before using it, so a delegate
 * that has gone is simply not told. One flag, whether the cancel button shows, decides the whole
 * layout.
 */
#include "platform/ui/SearchBar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/ClassRegistry.h"

#include <mutex>

namespace pf {

namespace {

    constexpr double margin = 8;
    constexpr double fieldHeight = 28;
    constexpr double cancelWidth = 60;
    constexpr double cancelHeight = 30;

    // Runs at each construction, but call_once lets only the first one register. The method names
    // must stay equal to the strings create passes to addTarget, or the actions find no method.
    void registerClass()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            ClassRegistry::shared().registerClass<SearchBar>("SearchBar", "", [](ClassBuilder<SearchBar>& builder) {
                builder.method("_cancelButtonPressed:", "v@:@", [](SearchBar& bar, const Arguments&) {
                    bar.cancelButtonPressed();
                    return Value();
                });
                builder.method("_searchFieldEditingChanged:", "v@:@", [](SearchBar& bar, const Arguments&) {
                    bar.searchFieldEditingChanged();
                    return Value();
                });
            });
        });
    }

} // namespace

// Asks the bar for its delegate at each call instead of keeping one, so a delegate set later on
// the bar counts from the next event.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar)
        : m_bar(bar)
    {
    }
    std::optional<bool> textFieldShouldBeginEditing(TextField&) override
    {
        auto delegate = m_bar.delegate();
        // With no delegate the answer is none, the same as from a delegate that does not implement
        // the question.
        return delegate ? delegate->searchBarShouldBeginEditing(m_bar) : std::nullopt;
    }
    void textFieldDidBeginEditing(TextField&) override
    {
        if (auto delegate = m_bar.delegate())
            delegate->searchBarTextDidBeginEditing(m_bar);
    }
    std::optional<bool> textFieldShouldEndEditing(TextField&) override
    {
        auto delegate = m_bar.delegate();
        return delegate ? delegate->searchBarShouldEndEditing(m_bar) : std::nullopt;
    }
    void textFieldDidEndEditing(TextField&) override
    {
        if (auto delegate = m_bar.delegate())
            delegate->searchBarTextDidEndEditing(m_bar);
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override
    {
        if (auto delegate = m_bar.delegate())
            delegate->searchBarSearchButtonClicked(m_bar);
        // The answer is yes whether or not a delegate heard the click.
        return true;
    }

private:
    // The bar owns this object and outlives it.
    SearchBar& m_bar;
};

SearchBar::SearchBar(const Rect& frame)
    : View(frame)
    , m_searchField(TextField::create())
    , m_cancelButton(Button::buttonWithType(ButtonType::System))
{
    registerClass();
    m_fieldDelegate = std::make_shared<FieldDelegate>(*this);
    m_searchField->setBorderStyle(TextBorderStyle::RoundedRect);
    m_searchField->setClearButtonMode(TextFieldViewMode::WhileEditing);
    m_searchField->setReturnKeyType(ReturnKeyType::Search);
    m_searchField->setFont(Font::systemFont(14));
    m_searchField->setBackgroundColor(Color::white());
    m_searchField->setDelegate(m_fieldDelegate);
    m_cancelButton->setTitle(String("Cancel"), ControlStateNormal);
    m_cancelButton->setTitleColor(Color::rgb(0, 0.48, 1), ControlStateNormal);
    // Matches m_showsCancelButton, which starts false.
    m_cancelButton->setAlpha(0);
    setBackgroundColor(Color::grey(0.79));
}

std::shared_ptr<SearchBar> SearchBar::create(const Rect& frame)
{
    auto bar = std::make_shared<SearchBar>(frame);
    bar->addSubview(bar->m_searchField);
    bar->addSubview(bar->m_cancelButton);
    bar->placeSubviews();
    // The tree and the targets (held weakly) need the bar shared.
    bar->m_cancelButton->addTarget(bar, String("_cancelButtonPressed:"), ControlEventTouchUpInside);
    bar->m_searchField->addTarget(bar, String("_searchFieldEditingChanged:"), ControlEventEditingChanged);
    return bar;
}

void SearchBar::setShowsCancelButton(bool shows, bool animated)
{
    if (shows == m_showsCancelButton)
        return;
    // Set before the placement, because placeSubviews reads it. The animated and the immediate
    // path run the same placement and so end at the same frames.
    m_showsCancelButton = shows;
    if (animated)
        View::animate(cancelAnimationDuration, [this] { placeSubviews(); });
    else
        placeSubviews();
}

Size SearchBar::sizeThatFits(Size size)
{
    return { size.width > 0 ? size.width : bounds().size.width, height };
}

void SearchBar::placeSubviews()
{
    Rect area = bounds();
    // For a bar 320 wide the field gets 320 - 16 = 304, or 304 - 68 = 236 with the button, which
    // then starts at 252 and leaves 8 between them. Below 84 with the button shown this goes
    // negative, so the frame takes 0 instead.
    double fieldWidth = area.size.width - 2 * margin - (m_showsCancelButton ? cancelWidth + margin : 0);
    m_searchField->setFrame(Rect(area.minX() + margin, area.minY() + (area.size.height - fieldHeight) / 2,
        std::fmax(0, fieldWidth), fieldHeight));
    // Hidden, the button waits just past the right edge.
    double buttonX = m_showsCancelButton ? area.maxX() - margin - cancelWidth : area.maxX();
    m_cancelButton->setFrame(
        Rect(buttonX, area.minY() + (area.size.height - cancelHeight) / 2, cancelWidth, cancelHeight));
    m_cancelButton->setAlpha(m_showsCancelButton ? 1 : 0);
}

void SearchBar::layoutSubviews()
{
    placeSubviews();
}

void SearchBar::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    Rect area = bounds();
    context->setFillColor(Color::grey(0.79));
    context->fillRect(area);
    context->setFillColor(Color::grey(0.6));
    context->fillRect(Rect(area.minX(), area.maxY() - 1, area.size.width, 1));
}

// Only tells the delegate: the text, the keyboard and the button stay as they are unless the
// delegate changes them.
void SearchBar::cancelButtonPressed()
{
    if (auto delegate = m_delegate.lock())
        delegate->searchBarCancelButtonClicked(*this);
}

void SearchBar::searchFieldEditingChanged()
{
    if (auto delegate = m_delegate.lock())
        delegate->searchBarTextDidChange(*this, m_searchField->text());
}

} // namespace pf
