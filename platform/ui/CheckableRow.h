#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace pf {

// A row of a sheet or list: a one-line title, a check mark at the right end while checked, and what a tap does (a
// finger that lifts inside the row). The title keeps checkWidth clear on the right and its left inset on the left.
// Main thread only.
class CheckableRow : public View {
public:
    static constexpr double checkWidth = 44;

    static std::shared_ptr<CheckableRow> create(const String& title, bool checked, std::function<void()> tapped);

    const std::shared_ptr<Label>& titleLabel() const { return m_title; }
    bool isChecked() const { return static_cast<bool>(m_check); }
    double titleLeftInset() const { return m_titleLeftInset; } // 16
    void setTitleLeftInset(double inset);

    void layoutSubviews() override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event&) override;
    String className() const override { return "CheckableRow"; }

private:
    std::shared_ptr<Label> m_title;
    std::shared_ptr<Label> m_check;
    std::function<void()> m_tapped;
    double m_titleLeftInset { 16 };
};

} // namespace pf
