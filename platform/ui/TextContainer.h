#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextAttributes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pf {

// The region a text view lays its text into: line fragments as wide as the view less the text-container inset,
// each with lineFragmentPadding at both ends, at most maximumNumberOfLines lines (0: no limit), cut by the line
// break mode where the limit leaves text over. Exclusion paths, in the container's coordinates, narrow the lines
// they cross: such a line takes the widest stretch the paths leave free. The text view that owns the container is
// told of every change so that it lays out and draws again. Main thread only.
class TextContainer : public Object {
public:
    using LineBreak = TextAttributes::LineBreak;

    double lineFragmentPadding() const { return m_lineFragmentPadding; } // 5
    void setLineFragmentPadding(double);
    uint64_t maximumNumberOfLines() const { return m_maximumNumberOfLines; } // 0
    void setMaximumNumberOfLines(uint64_t);
    LineBreak lineBreakMode() const { return m_lineBreakMode; } // word wrap
    void setLineBreakMode(LineBreak);
    const std::vector<Path>& exclusionPaths() const { return m_exclusionPaths; }
    void setExclusionPaths(std::vector<Path>);

    // Set by the owning text view.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    String className() const override { return "TextContainer"; }

private:
    void changed();

    double m_lineFragmentPadding { 5 };
    uint64_t m_maximumNumberOfLines { 0 };
    LineBreak m_lineBreakMode { LineBreak::WordWrap };
    std::vector<Path> m_exclusionPaths;
    std::function<void()> m_changed;
};

} // namespace pf
