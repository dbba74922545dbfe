#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>

namespace pf {

class SearchBar;

// What a search bar asks and tells. The questions answer none when not implemented, which means yes.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual std::optional<bool> searchBarShouldBeginEditing(SearchBar&) { return std::nullopt; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual std::optional<bool> searchBarShouldEndEditing(SearchBar&) { return std::nullopt; }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void searchBarTextDidChange(SearchBar&, const String&) { }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

// A 44-point bar holding a rounded search field and, when shown, a "Cancel" button at its right end; showing or
// hiding the button (animated: over 0.3 s in a view-animation context) slides it in or out and narrows or widens the
// field. The bar is its field's delegate and passes the field's questions and events on as its own. Made with
// create, which puts the field and the button in. Main thread only.
class SearchBar : public View {
public:
    static constexpr double height = 44;
    static constexpr double cancelAnimationDuration = 0.3;

    explicit SearchBar(const Rect& frame = {});
    static std::shared_ptr<SearchBar> create(const Rect& frame = {});

    const std::shared_ptr<TextField>& searchField() const { return m_searchField; }
    const std::shared_ptr<Button>& cancelButton() const { return m_cancelButton; }
    String text() const { return m_searchField->text(); }
    void setText(const String& text) { m_searchField->setText(text); }
    const String& placeholder() const { return m_searchField->placeholder(); }
    void setPlaceholder(const String& placeholder) { m_searchField->setPlaceholder(placeholder); }

    bool showsCancelButton() const { return m_showsCancelButton; }
    void setShowsCancelButton(bool shows) { setShowsCancelButton(shows, false); }
    void setShowsCancelButton(bool, bool animated);

    std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { m_delegate = std::move(delegate); }

    // The field takes and gives up the keyboard for the bar.
    bool becomeFirstResponder() override { return m_searchField->becomeFirstResponder(); }
    bool resignFirstResponder() override { return m_searchField->resignFirstResponder(); }

    // The width given (the current one when 0) and 44 points.
    Size sizeThatFits(Size) override;
    void layoutSubviews() override;
    void drawRect(const Rect&) override;
    String className() const override { return "SearchBar"; }

    // The targets of the button's and the field's actions.
    void cancelButtonPressed();
    void searchFieldEditingChanged();

private:
    class FieldDelegate;
    void placeSubviews();

    std::shared_ptr<TextField> m_searchField;
    std::shared_ptr<Button> m_cancelButton;
    std::shared_ptr<FieldDelegate> m_fieldDelegate;
    std::weak_ptr<SearchBarDelegate> m_delegate;
    bool m_showsCancelButton { false };
};

} // namespace pf
