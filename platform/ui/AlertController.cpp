/*
 * Presents a list of actions as a sheet at the bottom of a dimmed full-screen view, with an
 * optional header and an embedded content controller. Loading the view builds two groups, one for
 * cancel actions and one for everything else; later changes to the actions or content rebuild both
 * from scratch. Layout then stacks the pieces and shrinks the content when height runs short. A
 * tap travels from a row through a weak pointer to the controller, which dismisses itself first
 * and runs the action's handler afterwards.
 */
#include "platform/ui/AlertController.h"

#include "platform/dispatch/Testing.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace pf {

namespace {

    constexpr double margin = 8;
    constexpr double rowHeight = 57;
    constexpr double headerHeight = 44;
    constexpr double groupGap = 8;
    constexpr double cornerRadius = 13;
    constexpr double maximumWidth = 400;
    constexpr double checkWidth = 44;
    // The sheet keeps this much of the top of the window clear; the content view gives up height first.
    constexpr double topClearance = 20;

    Color tintBlue()
    {
        return Color::rgb(0, 0.48, 1);
    }
    Color separatorGrey()
    {
        return Color::grey(0.8);
    }

    // One action's row: its title, the check mark when checked, and the tap.
    class ActionRow : public View {
    public:
        ActionRow(std::weak_ptr<AlertController> owner, std::shared_ptr<AlertAction> action)
            : m_owner(std::move(owner))
            , m_action(std::move(action))
        {
        }

        // Subviews need the row's own shared pointer, so they come after construction.
        static std::shared_ptr<ActionRow> create(
            std::weak_ptr<AlertController> owner, std::shared_ptr<AlertAction> action)
        {
            auto row = std::make_shared<ActionRow>(std::move(owner), std::move(action));
            row->build();
            return row;
        }

        // Reads the title, style and check mark once; a later change to the action shows when the
        // sheet is next rebuilt.
        void build()
        {
            setBackgroundColor(Color::white());
            bool cancel = m_action->style() == AlertActionStyle::Cancel;
            m_title = Label::create();
            m_title->setText(m_action->title());
            m_title->setFont(cancel ? Font::boldSystemFont(20) : Font::systemFont(20));
            m_title->setTextColor(
                m_action->style() == AlertActionStyle::Destructive ? Color::rgb(1, 0.23, 0.19) : tintBlue());
            m_title->setTextAlignment(Label::Alignment::Center);
            m_title->setAdjustsFontSizeToFitWidth(true);
            m_title->setMinimumScaleFactor(0.7);
            addSubview(m_title);
            if (m_action->isChecked()) {
                m_check = Label::create();
                m_check->setText(String::fromUTF8("\u2713"));
                m_check->setFont(Font::boldSystemFont(20));
                m_check->setTextColor(tintBlue());
                m_check->setTextAlignment(Label::Alignment::Center);
                addSubview(m_check);
            }
        }

        void layoutSubviews() override
        {
            Rect area = bounds();
            // Room for the check mark is set aside even on unchecked rows, so titles line up from
            // row to row.
            m_title->setFrame(area.insetBy(checkWidth, 0));
            if (m_check)
                m_check->setFrame(Rect(area.maxX() - checkWidth, area.minY(), checkWidth, area.size.height));
        }

        void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event&) override
        {
            // Lifting the finger outside the row cancels the pick. Just the first touch is looked
            // at.
            if (touches.empty() || !pointInside(touches.front()->locationInView(this)))
                return;
            if (auto owner = m_owner.lock())
                owner->pickAction(m_action);
        }

        String className() const override { return "AlertActionRow"; }

    private:
        // Weak because the controller holds its rows; a strong pointer back would keep both alive
        // for good.
        std::weak_ptr<AlertController> m_owner;
        std::shared_ptr<AlertAction> m_action;
        std::shared_ptr<Label> m_title;
        std::shared_ptr<Label> m_check;
    };

    std::shared_ptr<View> makeGroup()
    {
        auto group = View::create();
        group->setBackgroundColor(separatorGrey());
        group->layer().setCornerRadius(cornerRadius);
        // Clips the square corners of the first and last rows to the group's rounded ones.
        group->layer().setMasksToBounds(true);
        return group;
    }

    std::shared_ptr<Label> makeHeaderLabel(const String& text, const Font& font)
    {
        auto label = Label::create();
        label->setText(text);
        label->setFont(font);
        label->setTextColor(Color::grey(0.45));
        label->setTextAlignment(Label::Alignment::Center);
        return label;
    }

} // namespace

std::shared_ptr<AlertController> AlertController::create(
    const String& title, const String& message, AlertControllerStyle style)
{
    return std::make_shared<AlertController>(title, message, style);
}

AlertController::AlertController(const String& title, const String& message, AlertControllerStyle style)
    : m_message(message)
    , m_style(style)
{
    setTitle(title);
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action)
{
    if (!action)
        return;
    m_actions.push_back(action);
    // Before the view loads there is nothing to rebuild, as loadView() builds the sheet from the
    // actions gathered so far.
    if (isViewLoaded())
        rebuildSheet();
}

// Swaps the embedded controller, or removes it when given null. The old one is told it is leaving,
// loses its view and is then detached; the new one becomes a child before its view enters the
// sheet and hears that the move is complete last.
void AlertController::setContentViewController(const std::shared_ptr<ViewController>& content)
{
    if (content == m_content)
        return;
    if (m_content) {
        m_content->willMoveToParentViewController(nullptr);
        if (m_content->isViewLoaded())
            m_content->view()->removeFromSuperview();
        m_content->removeFromParentViewController();
    }
    m_content = content;
    if (m_content)
        addChildViewController(m_content);
    if (isViewLoaded())
        rebuildSheet();
    if (m_content)
        m_content->didMoveToParentViewController(this);
}

// Ignores null, an action that is not in this alert, and a second pick while the first is still
// dismissing the sheet, so a double tap runs one handler.
void AlertController::pickAction(const std::shared_ptr<AlertAction>& action)
{
    if (m_picking || !action || std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    auto run = [action] {
        if (action->handler())
            action->handler()(*action);
    };
    // With nothing to dismiss, the handler runs at once, before this call returns.
    if (!presentingViewController()) {
        run();
        return;
    }
    m_picking = true;
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    // The captured pointers keep the controller and the action alive until the dismissal ends. The
    // flag is cleared before the handler runs, so the handler may pick or present again.
    dismissViewControllerAnimated(true, [self, run] {
        self->m_picking = false;
        run();
    });
}

std::shared_ptr<View> AlertController::viewForAction(const AlertAction& action) const
{
    // Matches by address, not title, so two actions with the same title keep separate rows. The
    // raw pointers stay valid because m_actions owns the actions.
    for (const auto& [rowAction, row] : m_rows) {
        if (rowAction == &action)
            return row;
    }
    return nullptr;
}

void AlertController::loadView()
{
    auto view = View::create(Screen::mainScreen()->bounds());
    view->setBackgroundColor(Color::grey(0, 0.4));
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // Must come before rebuildSheet(), which adds the groups to view().
    setView(view);
    rebuildSheet();
}

// Makes both groups anew, even if one stays empty, so layout can rely on having the pair. Frames
// are left to the layout pass requested at the end.
void AlertController::rebuildSheet()
{
    if (m_mainGroup)
        m_mainGroup->removeFromSuperview();
    if (m_cancelGroup)
        m_cancelGroup->removeFromSuperview();
    m_rows.clear();
    m_mainGroup = makeGroup();
    m_cancelGroup = makeGroup();
    m_header.reset();
    if (!title().isEmpty() || !m_message.isEmpty()) {
        m_header = View::create();
        m_header->setBackgroundColor(Color::white());
        if (!title().isEmpty())
            m_header->addSubview(makeHeaderLabel(title(), Font::boldSystemFont(13)));
        if (!m_message.isEmpty())
            m_header->addSubview(makeHeaderLabel(m_message, Font::systemFont(13)));
        m_mainGroup->addSubview(m_header);
    }
    if (m_content)
        m_mainGroup->addSubview(m_content->view());
    // Needs the controller to be owned by a shared pointer already, which is why the sheet is not
    // built in the constructor.
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    for (const auto& action : m_actions) {
        auto row = ActionRow::create(self, action);
        (action->style() == AlertActionStyle::Cancel ? m_cancelGroup : m_mainGroup)->addSubview(row);
        m_rows.emplace_back(action.get(), row);
    }
    view()->addSubview(m_mainGroup);
    view()->addSubview(m_cancelGroup);
    view()->setNeedsLayout();
}

// The alert's own preferred height wins when positive; otherwise the content controller's is used.
// The result is a wish that layout may cut.
double AlertController::contentHeight() const
{
    if (!m_content)
        return 0;
    Size preferred = preferredContentSize();
    return preferred.height > 0 ? preferred.height : m_content->preferredContentSize().height;
}

void AlertController::viewWillLayoutSubviews()
{
    if (!m_mainGroup)
        return;
    Rect area = view()->bounds();
    // A 320-point window gives a 304-point sheet at x = 8; from 416 points up the sheet stays 400
    // wide and centred.
    double width = std::min(area.size.width - 2 * margin, maximumWidth);
    double x = area.minX() + (area.size.width - width) / 2;
    // The main group also holds the header and the content view, so they are taken off to leave
    // the action rows. Adding another kind of piece to the group means changing this count.
    size_t mainRows = m_mainGroup->subviews().size() - (m_header ? 1 : 0) - (m_content ? 1 : 0);
    size_t cancelRows = m_cancelGroup->subviews().size();

    // Height that cannot shrink. A header, two main rows and one cancel row need 44 + 3 * 57 + 8
    // for the gap + 8 for the margin = 231. The gap counts only when both groups have something in
    // them.
    double fixed = (m_header ? headerHeight : 0) + (mainRows + cancelRows) * rowHeight
        + (cancelRows && mainRows + (m_header || m_content) ? groupGap : 0) + margin;
    // With 231 fixed in a 480-point window the content gets at most 480 - 20 - 231 = 229. The
    // inner maximum keeps the upper bound from going below zero, which std::clamp does not allow.
    double content = std::clamp(contentHeight(), 0.0, std::max(0.0, area.size.height - topClearance - fixed));

    // Pieces stack in a group; a half-point seam of the group's grey separates each from the next.
    auto stack = [&](View& group) {
        double y = 0;
        const auto& pieces = group.subviews();
        for (size_t index = 0; index < pieces.size(); ++index) {
            const auto& piece = pieces[index];
            double height = piece == m_header             ? headerHeight
                : m_content && piece == m_content->view() ? content
                                                          : rowHeight;
            bool last = index + 1 == pieces.size();
            // The piece loses half a point but y advances by the full height, so the group's total
            // stays a sum of whole pieces. The last piece has no seam below it.
            piece->setFrame(Rect(0, y, width, std::max(0.0, height - (last ? 0 : 0.5))));
            y += height;
        }
        return y;
    };
    if (m_header) {
        const auto& lines = m_header->subviews();
        // One text takes all 44 points, two take 22 apiece. The header exists only when there is a
        // title or message, so the divisor is not zero.
        double line = headerHeight / lines.size();
        for (size_t index = 0; index < lines.size(); ++index)
            lines[index]->setFrame(Rect(0, index * line, width, line));
    }
    double mainHeight = stack(*m_mainGroup);
    double cancelHeight = stack(*m_cancelGroup);

    double bottom = area.maxY() - margin;
    m_cancelGroup->setFrame(Rect(x, bottom - cancelHeight, width, cancelHeight));
    // The main group moves up only when there is a cancel group to clear. In a 480-point window
    // one cancel row spans 415 to 472 and the main group ends at 407.
    if (cancelHeight > 0 && mainHeight > 0)
        bottom -= cancelHeight + groupGap;
    m_mainGroup->setFrame(Rect(x, bottom - mainHeight, width, mainHeight));
}

namespace testing {

    // Taps the first action with this title through real touch handling, so hit testing and
    // dismissal are exercised as well. Returns false if the alert is not on screen, the title is
    // unknown, or the dismissal does not finish in time.
    bool tapAlertAction(AlertController& alert, const String& title)
    {
        auto found = std::find_if(alert.actions().begin(), alert.actions().end(),
            [&](const auto& action) { return action->title() == title; });
        auto presenter = alert.presentingViewController();
        if (found == alert.actions().end() || !presenter || !alert.isViewLoaded())
            return false;
        auto window = alert.view()->window();
        auto row = alert.viewForAction(**found);
        if (!window || !row)
            return false;
        // Rows have no frames until layout has run, and the tap point is computed from them.
        window->layoutIfNeeded();
        Rect bounds = row->bounds();
        TouchDriver(window).tap(row->convertPointToView({ bounds.midX(), bounds.midY() }, window.get()));
        // The handler runs as the dismissal ends, which is when the presenter lets go of the sheet.
        return runMainUntil([&] { return !alert.presentingViewController(); }, 5);
    }

} // namespace testing

} // namespace pf
