#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextAttributes.h"

#include <vector>

namespace pf {

// The region a text view lays its text out in: a size (width and height, each either fixed or following the view
// less its text-container inset), the padding at each end of every line, at most so many lines (0: any number) and
// paths the lines flow around, in the container's coordinates (top left, y down).
class TextContainer : public Object {
public:
    explicit TextContainer(Size size = { 0, 0 })
        : m_size(size)
    {
    }

    Size size() const { return m_size; }
    void setSize(Size size) { m_size = size; }
    double lineFragmentPadding() const { return m_lineFragmentPadding; } // 5
    void setLineFragmentPadding(double padding) { m_lineFragmentPadding = padding; }
    int64_t maximumNumberOfLines() const { return m_maximumNumberOfLines; }
    void setMaximumNumberOfLines(int64_t lines) { m_maximumNumberOfLines = lines < 0 ? 0 : lines; }
    TextAttributes::LineBreak lineBreakMode() const { return m_lineBreakMode; } // word wrap
    void setLineBreakMode(TextAttributes::LineBreak mode) { m_lineBreakMode = mode; }
    const std::vector<Path>& exclusionPaths() const { return m_exclusionPaths; }
    void setExclusionPaths(std::vector<Path> paths) { m_exclusionPaths = std::move(paths); }
    bool widthTracksTextView() const { return m_widthTracksTextView; } // yes
    void setWidthTracksTextView(bool tracks) { m_widthTracksTextView = tracks; }
    bool heightTracksTextView() const { return m_heightTracksTextView; } // no
    void setHeightTracksTextView(bool tracks) { m_heightTracksTextView = tracks; }

    String className() const override { return "TextContainer"; }

private:
    Size m_size;
    double m_lineFragmentPadding { 5 };
    int64_t m_maximumNumberOfLines { 0 };
    TextAttributes::LineBreak m_lineBreakMode { TextAttributes::LineBreak::WordWrap };
    std::vector<Path> m_exclusionPaths;
    bool m_widthTracksTextView { true };
    bool m_heightTracksTextView { false };
};

} // namespace pf
