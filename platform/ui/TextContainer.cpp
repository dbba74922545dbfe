/*
 * Stores the layout settings and runs the change handler, if one is set, after each new value is
 * in place, so the handler reads the new state.
 */
#include "platform/ui/TextContainer.h"

namespace pf {

void TextContainer::changed()
{
    if (m_changed)
        m_changed();
}

void TextContainer::setLineFragmentPadding(double padding)
{
    m_lineFragmentPadding = padding;
    changed();
}

void TextContainer::setMaximumNumberOfLines(uint64_t lines)
{
    m_maximumNumberOfLines = lines;
    changed();
}

void TextContainer::setLineBreakMode(LineBreak mode)
{
    m_lineBreakMode = mode;
    changed();
}

void TextContainer::setExclusionPaths(std::vector<Path> paths)
{
    m_exclusionPaths = std::move(paths);
    changed();
}

} // namespace pf
