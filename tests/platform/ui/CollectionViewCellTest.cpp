/*
 * Tests the cell without any collection view around it. One test pins where the content view sits
 * and that it follows the cell's size; the other runs a recording subclass through the four
 * combinations of highlighted and selected, then prepares it for reuse and compares both the flags
 * and the setter calls that cleared them.
 */
#include "platform/ui/CollectionViewCell.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Counts the state changes prepareForReuse makes through the overridable setters.
class RecordingCell : public CollectionViewCell {
public:
    using CollectionViewCell::CollectionViewCell;
    void setHighlighted(bool highlighted) override
    {
        // Logged before the base call, which still has to run: isHighlighted() would not change
        // without it.
        calls.push_back(highlighted ? "highlight" : "unhighlight");
        CollectionViewCell::setHighlighted(highlighted);
    }
    void setSelected(bool selected) override
    {
        calls.push_back(selected ? "select" : "deselect");
        CollectionViewCell::setSelected(selected);
    }
    std::vector<std::string> calls;
};

} // namespace

TEST(CollectionViewCell, ContentViewFillsTheCellBehindItsOtherSubviewsAndFollowsItsSize)
{
    auto cell = CollectionViewCell::create(Rect(10, 20, 100, 80));
    auto badge = View::create(Rect(0, 0, 5, 5));
    // The badge goes in before contentView() is first asked for, so the content view must end up
    // behind a subview that was already there.
    cell->addSubview(badge);
    const auto& content = cell->contentView();
    ASSERT_TRUE(content);
    EXPECT_EQ(cell->contentView(), content) << "made once";
    EXPECT_EQ(content->frame(), Rect(0, 0, 100, 80));
    EXPECT_EQ(content->superview(), cell);
    ASSERT_EQ(cell->subviews().size(), 2u);
    EXPECT_EQ(cell->subviews().front(), content);
    EXPECT_EQ(content->autoresizingMask(), uint32_t(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight));

    cell->setFrame(Rect(0, 0, 140, 60));
    cell->layoutIfNeeded();
    EXPECT_EQ(content->frame(), Rect(0, 0, 140, 60));
}

TEST(CollectionViewCell, KeepsItsStatesUntilPreparedForReuse)
{
    struct Case {
        bool highlighted, selected;
    } cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto& c : cases) {
        auto cell = std::make_shared<RecordingCell>(Rect(0, 0, 50, 50));
        cell->setReuseIdentifier("Book");
        cell->setHighlighted(c.highlighted);
        cell->setSelected(c.selected);
        EXPECT_EQ(cell->isHighlighted(), c.highlighted);
        EXPECT_EQ(cell->isSelected(), c.selected);
        // Drops what the two setup calls logged, leaving just the calls prepareForReuse makes.
        cell->calls.clear();
        cell->prepareForReuse();
        EXPECT_FALSE(cell->isHighlighted());
        EXPECT_FALSE(cell->isSelected());
        // The exact list expects both setters, highlight first, even for the case where both flags
        // were already false.
        EXPECT_EQ(cell->calls, (std::vector<std::string> { "unhighlight", "deselect" }))
            << "through the setters a subclass overrides";
        EXPECT_EQ(cell->reuseIdentifier(), String("Book")) << "reuse keeps the kind";
    }
    EXPECT_TRUE(CollectionViewCell().reuseIdentifier().isNull());
}
