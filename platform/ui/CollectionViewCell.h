#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace pf {

// One item's view in a collection view. Everything it shows goes into its content view, which fills it and follows
// its size. The highlighted and selected states are the owner's to set (a touch, a selection); the cell only keeps
// them. A cell handed back for reuse is told prepareForReuse before it is handed out again under its reuse
// identifier. Main thread only.
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const Rect& frame = {});
    static std::shared_ptr<CollectionViewCell> create(const Rect& frame = {});

    // Made on first use with the cell's bounds, flexible in width and height, behind every other subview.
    const std::shared_ptr<View>& contentView();

    // Null until whoever dequeues the cell names its kind.
    const String& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const String& identifier) { m_reuseIdentifier = identifier; }

    virtual bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    virtual bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }

    // Clears the highlighted and selected states. A subclass that resets its own state need not call it.
    virtual void prepareForReuse();

    String className() const override { return "CollectionViewCell"; }

private:
    std::shared_ptr<View> m_contentView;
    String m_reuseIdentifier;
    bool m_highlighted { false };
    bool m_selected { false };
};

} // namespace pf
