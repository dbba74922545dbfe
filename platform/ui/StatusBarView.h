#pragma once

#include "platform/ui/View.h"

#include <cstdint>

namespace pf {

// The status bar drawn inside a view of the application's own: the time of day in the middle of a bar of the
// status bar's height, in white for style 1 (light content) and black otherwise. Main thread only.
class StatusBarView : public View {
public:
    explicit StatusBarView(const Rect& frame = {});

    // The height the application's status bar has now; 0 while none is shown.
    static double currentHeight();

    bool usesLegacyAppearance() const { return m_legacyAppearance; }
    void setUsesLegacyAppearance(bool legacy) { m_legacyAppearance = legacy; }
    int64_t requestedStyle() const { return m_style; }
    void requestStyle(int64_t style, bool animated);

    Size intrinsicContentSize() override { return { NoIntrinsicMetric, currentHeight() }; }
    void drawRect(const Rect&) override;
    String className() const override { return "StatusBarView"; }

private:
    bool m_legacyAppearance { true };
    int64_t m_style { 0 };
};

} // namespace pf
