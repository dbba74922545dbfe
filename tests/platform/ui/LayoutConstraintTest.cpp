/*
 * Tests constraint-based layout from the parsing of visual formats to the frames that a layout
 * pass writes. The fixture holds a 400 by 50 container with three views whose frames come from
 * constraints alone. A test adds or activates constraints, calls layoutIfNeeded and then reads
 * frames, since a changed constraint takes effect only in the next pass. Parsed constraints are
 * turned into short lines of text, so a whole format can be checked by comparing strings. Later
 * tests follow the order of the passes and what happens to constraints as views move.
 */
#include "platform/foundation/Exception.h"
#include "platform/log/LogCapture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/View.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using pf::LayoutAttribute;
using pf::LayoutConstraint;
using pf::LayoutConstraints;
using pf::Rect;
using pf::String;
using pf::View;

using Views = std::map<String, std::shared_ptr<View>>;
using Metrics = std::map<String, double>;

std::string attributeName(LayoutAttribute attribute)
{
    // The enum's value is the index, so the names have to stay in the enum's order.
    static const char* names[] = { "none", "left", "right", "top", "bottom", "leading", "trailing", "width", "height",
        "centerX", "centerY", "lastBaseline", "firstBaseline" };
    return names[static_cast<int>(attribute)];
}

std::string number(double value)
{
    // The text has six decimals, and the trailing zeros are removed up to the point, which then
    // goes too. So 8.000000 becomes "8." and then "8", while 100.000000 keeps its own zeros
    // because the point stops the search.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// "a.left == sv.right + 8 @999", naming items by their keys in `names`.
std::string describe(const LayoutConstraint& constraint, const Views& names)
{
    // Finds a view by identity. A view missing from the map reads as "?", so a constraint on the
    // wrong item shows up in the comparison and does not stop it.
    auto nameOf = [&](const std::shared_ptr<View>& view) -> std::string {
        for (const auto& [name, candidate] : names) {
            if (candidate == view)
                return name.utf8();
        }
        return "?";
    };
    std::string text = nameOf(constraint.firstItem()) + "." + attributeName(constraint.firstAttribute());
    text += constraint.relation() == pf::LayoutRelation::Equal         ? " == "
        : constraint.relation() == pf::LayoutRelation::LessThanOrEqual ? " <= "
                                                                       : " >= ";
    // A constraint without a second attribute has only its constant on the right, as in "a.height
    // == 50".
    if (constraint.secondAttribute() == LayoutAttribute::NotAnAttribute) {
        text += number(constraint.constant());
    } else {
        text += nameOf(constraint.secondItem()) + "." + attributeName(constraint.secondAttribute());
        if (constraint.multiplier() != 1)
            text += " x " + number(constraint.multiplier());
        // The sign is written as an operator and the number without it, so a constant of -5 reads
        // " - 5".
        if (constraint.constant() != 0)
            text += (constraint.constant() < 0 ? " - " : " + ") + number(std::abs(constraint.constant()));
    }
    // 1000 is the required priority and is left unsaid.
    if (constraint.priority() < 1000)
        text += " @" + number(constraint.priority());
    return text;
}

// Keeps the order of the list, so the tests also pin down the order in which a format yields its
// constraints.
std::vector<std::string> describeAll(const LayoutConstraints& constraints, const Views& names)
{
    std::vector<std::string> lines;
    for (const auto& constraint : constraints)
        lines.push_back(describe(*constraint, names));
    return lines;
}

// Frames come back from the layer's position and size, so they are compared to a millionth of a point.
::testing::AssertionResult hasFrame(const std::shared_ptr<View>& view, const Rect& wanted)
{
    Rect actual = view->frame();
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-6; };
    if (near(actual.origin.x, wanted.origin.x) && near(actual.origin.y, wanted.origin.y)
        && near(actual.size.width, wanted.size.width) && near(actual.size.height, wanted.size.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame (" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ")";
}

class LayoutConstraintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sv = View::create(Rect(0, 0, 400, 50));
        for (const char* name : { "a", "b", "c" }) {
            auto view = View::create();
            // Otherwise the view's autoresizing mask would be turned into constraints that compete
            // with those of the test.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            sv->addSubview(view);
            views[name] = view;
        }
        names = views;
        names["sv"] = sv;
    }
    void TearDown() override
    {
        // The application object is shared, so a direction set by one test would otherwise still
        // hold in the next.
        pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(pf::LayoutDirection::LeftToRight);
    }

    ScopedMainScreen screen;
    std::shared_ptr<View> sv;
    Views views;
    // Holds the three views and also the container under "sv". Formats are given `views` instead,
    // because they refer to the superview as "|".
    Views names;
};

TEST_F(LayoutConstraintTest, VisualFormatsParseToTheConstraintsTheyMean)
{
    const Metrics metrics { { "M", 34 }, { "W", 25 }, { "H", 50 }, { "P", 15 } };
    using Lines = std::vector<std::string>;
    struct Case {
        const char* format;
        uint64_t options;
        Lines expected;
    };
    // With this option the horizontal edges come out as left and right and not as leading and
    // trailing.
    const uint64_t ltr = pf::LayoutFormatDirectionLeftToRight;
    // A bare "-" stands for 20 next to the superview and 8 between two views. At the closing edge
    // the superview is the first item, so the gap stays positive, as in "sv.trailing == b.trailing
    // + 20". Alignment options add their constraints after those of the row, each tying the first
    // view to a later one.
    const Case cases[] = {
        { "|[a]|", 0, Lines { "a.leading == sv.leading", "sv.trailing == a.trailing" } },
        { "V:[a]|", 0, Lines { "sv.bottom == a.bottom" } },
        { "V:|[a(H)]", 0, Lines { "a.top == sv.top", "a.height == 50" } },
        { "V:[a][b]", 0, Lines { "b.top == a.bottom" } },
        { "|-(M)-[a]-(M)-[b]-(M)-[c]", ltr,
            Lines { "a.left == sv.left + 34", "b.left == a.right + 34", "c.left == b.right + 34" } },
        { "[a]-(M)-[b(W)]-(M)-[c]", ltr | pf::LayoutFormatAlignAllCenterY,
            Lines { "b.left == a.right + 34", "b.width == 25", "c.left == b.right + 34", "a.centerY == b.centerY",
                "a.centerY == c.centerY" } },
        { "|-(P@999)-[a]", ltr, Lines { "a.left == sv.left + 15 @999" } },
        { "|-[a]-[b]-|", 0,
            Lines { "a.leading == sv.leading + 20", "b.leading == a.trailing + 8", "sv.trailing == b.trailing + 20" } },
        { "H:[a(>=50,<=W@750)]-(>=-5)-[b(==a)]", 0,
            Lines { "a.width >= 50", "a.width <= 25 @750", "b.leading >= a.trailing - 5", "b.width == a.width" } },
        { " [ a ] - 12 - [ b ] ", pf::LayoutFormatDirectionRightToLeft, Lines { "b.right == a.left + 12" } },
    };
    for (const auto& test : cases) {
        auto constraints = LayoutConstraint::constraintsWithVisualFormat(test.format, test.options, metrics, views);
        EXPECT_EQ(describeAll(constraints, names), test.expected) << test.format;
        for (const auto& constraint : constraints)
            EXPECT_FALSE(constraint->isActive()) << "made, not installed: " << test.format;
    }
}

TEST_F(LayoutConstraintTest, AFormatThatDoesNotParseRaisesWithThePlace)
{
    // This view is never added to a parent, so a "|" next to it has no superview to stand for.
    auto orphan = View::create();
    Views withOrphan = views;
    withOrphan["orphan"] = orphan;
    struct Case {
        const char* format;
        uint64_t options;
        const char* reason;
    };
    // `reason` need only occur somewhere in the message. An alignment must run across the format's
    // direction, so centre X is refused for a row and top for a column. The long number is refused
    // because it is larger than a double can hold.
    const Case cases[] = {
        { "[a", 0, "expected ']'" },
        { "[missing]", 0, "\"missing\" is not a key in the views dictionary" },
        { "|-(NOPE)-[a]", 0, "\"NOPE\" is not a key in the metrics dictionary" },
        { "[a][b]", pf::LayoutFormatAlignAllCenterX, "perpendicular" },
        { "V:[a][b]", pf::LayoutFormatAlignAllTop, "perpendicular" },
        { "|[orphan]", 0, "has no superview" },
        { "[a]junk", 0, "expected a view" },
        { "", 0, "expected '['" },
        { "[a]-("
          "100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000)-[b]",
            0, "a number does not read" },
    };
    for (const auto& test : cases) {
        try {
            LayoutConstraint::constraintsWithVisualFormat(test.format, test.options, {}, withOrphan);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no exception for " << test.format;
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), pf::InvalidArgumentException) << test.format;
            EXPECT_NE(exception.reason().utf8().find(test.reason), std::string::npos)
                << test.format << ": " << exception.reason();
        }
    }
}

TEST_F(LayoutConstraintTest, ALayoutPassWritesTheFramesTheConstraintsGive)
{
    const Metrics metrics { { "M", 34 } };
    auto a = views["a"], b = views["b"], c = views["c"];
    sv->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-(M)-[a]-(M)-[b]-(M)-[c]", pf::LayoutFormatDirectionLeftToRight, metrics, views));
    // Kept in a variable because the later steps change its constant and then remove it. The
    // offset is negative because c's right edge lies to the left of the container's.
    auto right = c->rightAnchor().constraintEqualToAnchor(sv->rightAnchor(), -34);
    sv->addConstraint(right);
    // For a itself the width constraint compares a with a, which holds for any width, so the loop
    // needs no special case.
    for (const auto& view : { a, b, c }) {
        sv->addConstraint(view->widthAnchor().constraintEqualToAnchor(a->widthAnchor()));
        sv->addConstraint(view->centerYAnchor().constraintEqualToAnchor(sv->centerYAnchor()));
        sv->addConstraint(view->heightAnchor().constraintEqualToConstant(20));
    }
    sv->layoutIfNeeded();
    // (400 - 4 x 34) / 3 = 88 each.
    EXPECT_TRUE(hasFrame(a, Rect(34, 15, 88, 20)));
    EXPECT_TRUE(hasFrame(b, Rect(156, 15, 88, 20)));
    EXPECT_TRUE(hasFrame(c, Rect(278, 15, 88, 20)));

    // The gaps now take 3 x 34 + 94 = 196, which leaves 204 / 3 = 68 for each view. The last one
    // starts at 3 x 34 + 2 x 68 = 238.
    right->setConstant(-94);
    sv->layoutIfNeeded();
    EXPECT_TRUE(hasFrame(c, Rect(238, 15, 68, 20))) << "a constant's change is solved at the next pass";

    // With 500 to share, each width is (500 - 196) / 3 = 101.33, and the new height centres the
    // views at (80 - 20) / 2 = 30.
    sv->setFrame(Rect(0, 0, 500, 80));
    sv->layoutIfNeeded();
    EXPECT_TRUE(hasFrame(a, Rect(34, 30, 101.333333, 20))) << "the container's new size";

    sv->removeConstraint(right);
    // With the right edge free again, c's width of 10 sets the others through a. It then starts at
    // 3 x 34 + 2 x 10 = 122.
    sv->addConstraint(c->widthAnchor().constraintEqualToConstant(10));
    sv->layoutIfNeeded();
    EXPECT_TRUE(hasFrame(c, Rect(122, 30, 10, 20))) << "every width follows a's";
    EXPECT_EQ(sv->frame(), Rect(0, 0, 500, 80)) << "the top view keeps its frame";
}

TEST_F(LayoutConstraintTest, ARequiredConflictIsLeftOutAndLoggedOnceWhileTheRestHolds)
{
    auto a = views["a"];
    pf::testing::LogCapture log(true);
    sv->addConstraint(a->widthAnchor().constraintEqualToConstant(100));
    auto conflicting = a->widthAnchor().constraintEqualToConstant(200);
    // Both widths are required and cannot hold together. The one added later is refused, and the
    // first keeps its effect.
    sv->addConstraint(conflicting);
    sv->addConstraint(a->leftAnchor().constraintEqualToAnchor(sv->leftAnchor(), 5));
    sv->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 100);
    EXPECT_EQ(a->frame().origin.x, 5);
    ASSERT_TRUE(sv->layoutEngine());
    auto refused = sv->layoutEngine()->refusedConstraints();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], conflicting);
    EXPECT_EQ(log.entries("com.vornel.platform", "layout").size(), 1u);

    // Forces another pass with nothing changed, which must not log the same conflict again.
    sv->setNeedsLayout();
    sv->layoutIfNeeded();
    EXPECT_EQ(log.entries("com.vornel.platform", "layout").size(), 1u) << "logged once until it changes";
    // The value now agrees with the first width, so the refused constraint can be taken in without
    // being added again.
    conflicting->setConstant(100);
    sv->layoutIfNeeded();
    EXPECT_TRUE(sv->layoutEngine()->refusedConstraints().empty()) << "once it agrees it is taken";
}

TEST_F(LayoutConstraintTest, PrioritiesAndIntrinsicSizesDecideWhatRequiredOnesLeaveOpen)
{
    auto a = views["a"];
    sv->addConstraint(a->widthAnchor().constraintEqualToConstant(300));
    // The priority is lowered on a constraint that is already installed; back() is the one just
    // added.
    sv->constraints().back()->setPriority(250);
    auto cap = a->widthAnchor().constraintLessThanOrEqualToConstant(200);
    // The stronger cap wins over the wish for 300, and the weaker constraint then pulls the width
    // as far as the cap allows, to exactly 200.
    cap->setPriority(750);
    sv->addConstraint(cap);
    sv->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 200);

    auto label = std::make_shared<pf::Label>(Rect());
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText("Done");
    sv->addSubview(label);
    // Only the label's position is pinned, so its size can come from nothing but its text.
    sv->addConstraint(label->leftAnchor().constraintEqualToAnchor(sv->leftAnchor()));
    sv->addConstraint(label->topAnchor().constraintEqualToAnchor(sv->topAnchor()));
    sv->layoutIfNeeded();
    pf::Size natural = label->intrinsicContentSize();
    ASSERT_GT(natural.width, 0);
    EXPECT_EQ(label->frame().size, natural) << "a label with nothing else to go by takes its text's size";

    // No view is marked by hand here, so setting the text must itself cause the new measurement
    // and layout.
    label->setText("Done and done");
    sv->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, label->intrinsicContentSize()) << "a new text is measured again";
    EXPECT_GT(label->frame().size.width, natural.width);
}

// Appends a line to a shared log whenever one of its callbacks runs, which lets a test check the
// order of calls across several views.
class RecordingView : public View {
public:
    RecordingView(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void updateConstraints() override
    {
        m_log.push_back("update " + m_name);
        View::updateConstraints();
    }
    void layoutSubviews() override
    {
        m_log.push_back("layout " + m_name);
        if (onLayout)
            onLayout();
    }
    // Optional work to run inside the layout callback, after the call has been logged. It is
    // skipped when empty.
    std::function<void()> onLayout;

private:
    std::string m_name;
    // A reference to the test's own vector, which must outlive the view.
    std::vector<std::string>& m_log;
};

TEST_F(LayoutConstraintTest, TheUpdatePassRunsSubviewsFirstAndLayoutMayChangeConstraints)
{
    std::vector<std::string> log;
    auto outer = std::make_shared<RecordingView>("outer", log);
    outer->setFrame(Rect(0, 0, 300, 100));
    auto inner = std::make_shared<RecordingView>("inner", log);
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    outer->addSubview(inner);
    // The inner view gets a size but no horizontal position yet. That comes from the layout
    // callback below.
    outer->addConstraint(inner->widthAnchor().constraintEqualToConstant(40));
    outer->addConstraint(inner->heightAnchor().constraintEqualToConstant(10));
    std::shared_ptr<LayoutConstraint> left;
    outer->onLayout = [&] {
        // As a layout pass that installs a width-dependent constraint: solved before the pass goes on.
        if (!left) {
            // The guard matters because the callback may run on any later pass, and each run would
            // otherwise add another constraint. The width of 300 gives an offset of 100, and the
            // inner view stands at x 100 after a single call, so the late constraint was solved
            // within the same pass.
            left = inner->leftAnchor().constraintEqualToAnchor(outer->leftAnchor(), outer->bounds().size.width / 3);
            outer->addConstraint(left);
        }
    };
    outer->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string> { "update inner", "update outer", "layout outer", "layout inner" }));
    EXPECT_EQ(inner->frame(), Rect(100, 0, 40, 10));

    log.clear();
    outer->layoutIfNeeded();
    EXPECT_TRUE(log.empty()) << "nothing marked, nothing done";
    // Asks for a constraint update without changing any constraint, so the inner view's update
    // runs and no layout follows.
    inner->setNeedsUpdateConstraints();
    outer->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string> { "update inner" }));
}

TEST_F(LayoutConstraintTest, AViewLeavingItsSuperviewTakesTheConstraintsThatNameIt)
{
    auto inner = View::create();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    views["a"]->addSubview(inner);
    auto aToB = views["a"]->rightAnchor().constraintEqualToAnchor(views["b"]->leftAnchor());
    auto innerToC = inner->leftAnchor().constraintEqualToAnchor(views["c"]->leftAnchor());
    auto bToC = views["b"]->rightAnchor().constraintEqualToAnchor(views["c"]->leftAnchor());
    auto aWidth = views["a"]->widthAnchor().constraintEqualToConstant(10);
    auto innerHeight = inner->heightAnchor().constraintEqualToConstant(5);
    // The container holds the constraints between branches, while the two sizes are held by the
    // views they concern. That difference decides which of them survive the removal.
    sv->addConstraints({ aToB, innerToC, bToC });
    views["a"]->addConstraint(aWidth);
    inner->addConstraint(innerHeight);

    // Removing a takes its child along. Constraints in the container that name either of them are
    // dropped, and the one between b and c names neither, so it stays.
    views["a"]->removeFromSuperview();
    EXPECT_FALSE(aToB->isActive());
    EXPECT_FALSE(innerToC->isActive());
    EXPECT_TRUE(bToC->isActive());
    // What the leaving views hold themselves stays with them.
    EXPECT_TRUE(aWidth->isActive());
    EXPECT_TRUE(innerHeight->isActive());

    // Moving to another superview does the same; a move within the superview does not.
    sv->addConstraint(aToB);
    auto other = View::create();
    sv->addSubview(other);
    // The view already has this superview, so adding it again is only a move within it and its
    // constraints stay.
    sv->addSubview(views["b"]);
    EXPECT_TRUE(aToB->isActive());
    other->addSubview(views["b"]);
    EXPECT_FALSE(aToB->isActive());
}

TEST_F(LayoutConstraintTest, LeadingAndTrailingFollowTheLayoutDirection)
{
    auto a = views["a"];
    sv->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|-(10)-[a(50)]", 0, {}, views));
    sv->layoutIfNeeded();
    EXPECT_EQ(a->frame().origin.x, 10);
    // The leading edge is now on the right: 10 in from 400 is 390, and the view's 50 points put
    // its origin at 340.
    pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(pf::LayoutDirection::RightToLeft);
    // The container is marked by hand so that the next pass runs under the new direction.
    sv->setNeedsLayout();
    sv->layoutIfNeeded();
    EXPECT_EQ(a->frame().origin.x, 340) << "leading is the right edge, right to left";
}

TEST_F(LayoutConstraintTest, ActivationInstallsOnTheNearestCommonAncestorAndNestedViewsShareOneSpace)
{
    auto a = views["a"], b = views["b"];
    auto inner = View::create();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    a->addSubview(inner);
    // Activation picks the view that holds each constraint, so the inner view has to be in the
    // tree already. A constraint between two views goes to their nearest common ancestor, and one
    // with only a constant goes to the view itself.
    LayoutConstraint::activateConstraints({
        a->leftAnchor().constraintEqualToAnchor(sv->leftAnchor(), 30),
        a->topAnchor().constraintEqualToAnchor(sv->topAnchor(), 5),
        a->widthAnchor().constraintEqualToConstant(100),
        a->heightAnchor().constraintEqualToConstant(40),
        inner->leftAnchor().constraintEqualToAnchor(a->leftAnchor(), 10),
        inner->topAnchor().constraintEqualToAnchor(a->topAnchor(), 10),
        inner->rightAnchor().constraintEqualToAnchor(a->rightAnchor(), -10),
        inner->bottomAnchor().constraintEqualToAnchor(a->bottomAnchor(), -10),
        // Across branches: b's left edge at inner's right edge.
        b->leftAnchor().constraintEqualToAnchor(inner->rightAnchor()),
        b->topAnchor().constraintEqualToAnchor(inner->bottomAnchor()),
        b->widthAnchor().constraintEqualToConstant(1),
        b->heightAnchor().constraintEqualToConstant(1),
    });
    EXPECT_EQ(a->constraints().size(), 6u) << "inner's four with a, and a's own size";
    // The inner view is 100 - 20 = 80 wide and 40 - 20 = 20 high. Its right edge in the container
    // is 30 + 10 + 80 = 120 and its bottom is 5 + 10 + 20 = 35, which is where b begins.
    sv->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(30, 5, 100, 40));
    EXPECT_EQ(inner->frame(), Rect(10, 10, 80, 20)) << "in a's bounds space";
    EXPECT_EQ(b->frame(), Rect(120, 35, 1, 1)) << "in sv's bounds space";

    // Without a superview this view shares no ancestor with a, so no view could hold the
    // constraint and activating it throws.
    auto stray = View::create();
    EXPECT_THROW(stray->widthAnchor().constraintEqualToAnchor(a->widthAnchor())->setActive(true), pf::Exception);
}

} // namespace
