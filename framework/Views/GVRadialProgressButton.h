#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"

#include <memory>
#include <optional>

// A download button that draws its progress as a pie over its well ("downloadProgressWell"), clockwise from the
// top. Main thread only.
class GVRadialProgressButton : public pf::Button {
public:
    // initWithFrame: the well, the button image and the pause image (selected).
    static std::shared_ptr<GVRadialProgressButton> create(const pf::Rect& frame = {});
    GVRadialProgressButton();

    float progress() const { return m_progress; }
    void setProgress(float);
    // Red 32, green 143, blue 254 until set.
    pf::Color progressColor() const;
    void setProgressColor(std::optional<pf::Color> color) { m_progressColor = std::move(color); }
    // The part not done is left unpainted until set.
    const std::optional<pf::Color>& emptyProgressColor() const { return m_emptyProgressColor; }
    void setEmptyProgressColor(std::optional<pf::Color> color) { m_emptyProgressColor = std::move(color); }
    // progressColor() until set.
    pf::Color selectedProgressColor() const { return m_selectedProgressColor.value_or(progressColor()); }
    void setSelectedProgressColor(std::optional<pf::Color> color) { m_selectedProgressColor = std::move(color); }

    // The normal background's size.
    pf::Size sizeThatFits(pf::Size) override;
    // The current background's size, centred (x rounded down, y up).
    pf::Rect backgroundRectForBounds(const pf::Rect&) override;
    pf::Rect contentRectForBounds(const pf::Rect&) override;
    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "GVRadialProgressButton"; }
    // Registers the class with the runtime (once), its _progress readable by key.
    static void registerClass();

private:
    float m_progress { 0 };
    std::optional<pf::Color> m_progressColor;
    std::optional<pf::Color> m_emptyProgressColor;
    std::optional<pf::Color> m_selectedProgressColor;
};
