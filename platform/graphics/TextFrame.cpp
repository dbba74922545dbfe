/*
 * Lays out attributed strings with pango and keeps the result as lines and frames that can be
 * measured, truncated and drawn. LayoutStorage turns a stretch of text into one pango layout plus
 * the tables that lead from pango's byte offsets back to the caller's UTF-16 indices. A TextLine
 * reads its metrics and runs out of one line of such a layout, and shares ownership of the storage
 * because its pango pointers lead into it. TextFrame stacks lines from the top of a rectangle
 * until one no longer fits, and stores their origins y-up from the rectangle's bottom. With
 * exclusions it lays out the remaining text afresh for each line, since the free width can change
 * from line to line.
 */
#include "platform/graphics/TextFrame.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextAttributes.h"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>

namespace pf {

namespace text_detail {

    constexpr double defaultFontSize = 12;

    // One pango layout of (part of) an attributed string, with the map between its UTF-16 indices and the layout's
    // UTF-8 byte offsets. `offset` is the index the laid-out text starts at in the caller's string, so that every
    // range handed out means the caller's indices.
    struct LayoutStorage {
        AttributedString text;
        uint64_t offset { 0 };
        PangoLayout* layout { nullptr };
        std::vector<int> byteOfIndex; // one per UTF-16 index, and one for the end
        std::vector<int> characterOfIndex; // code-point index, as pango's logical attributes count

        LayoutStorage(const AttributedString& attributed, uint64_t startIndex, double width, bool singleLine)
            : text(attributed)
            , offset(startIndex)
        {
            // This must come first: encode also fills the index tables that the attribute ranges
            // below are built from.
            std::string utf8 = encode(text.string().characters());
            layout = pango_layout_new(Font::pangoContext());
            pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
            pango_layout_set_auto_dir(layout, TRUE);
            Font fallback = Font::systemFont(defaultFontSize);
            PangoFontDescription* base = fallback.pangoDescription();
            pango_layout_set_font_description(layout, base);
            pango_font_description_free(base);

            PangoAttrList* list = pango_attr_list_new();
            // Counted up before use, so neighbouring stretches get different marker colours even
            // where their fonts are the same. Without that difference pango could join them into
            // one run.
            uint16_t runIndex = 0;
            text.enumerateAttributes({ 0, text.length() }, [&](const Attributes& attributes, Range range, bool&) {
                auto start = static_cast<guint>(byteOfIndex[range.location]);
                auto end = static_cast<guint>(byteOfIndex[range.end()]);
                PangoFontDescription* description = TextAttributes::fontFrom(attributes, fallback).pangoDescription();
                PangoAttribute* font = pango_attr_font_desc_new(description);
                pango_font_description_free(description);
                font->start_index = start;
                font->end_index = end;
                pango_attr_list_insert(list, font);
                // Colours are painted run by run; this one only makes pango end its runs where the attribute
                // dictionaries change, so that every run has one dictionary.
                PangoAttribute* marker = pango_attr_foreground_new(++runIndex, 0, 0);
                marker->start_index = start;
                marker->end_index = end;
                pango_attr_list_insert(list, marker);
            });
            pango_layout_set_attributes(layout, list);
            pango_attr_list_unref(list);

            // Pango takes alignment and wrapping for a whole layout, so the dictionary at the
            // first index decides for all of the text. Empty text has no index 0 to ask and uses
            // the defaults.
            const Attributes& first = text.length() ? text.attributesAt(0) : Attributes();
            switch (TextAttributes::alignmentFrom(first)) {
            case TextAttributes::Alignment::Center:
                pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
                break;
            case TextAttributes::Alignment::Right:
                pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
                break;
            case TextAttributes::Alignment::Justified:
                pango_layout_set_justify(layout, TRUE);
                break;
            default:
                break;
            }
            if (singleLine)
                pango_layout_set_single_paragraph_mode(layout, TRUE);
            else if (width > 0 && std::isfinite(width)) {
                pango_layout_set_width(layout, static_cast<int>(clampToInteger(width * PANGO_SCALE, 1, INT32_MAX)));
                // Only CharWrap changes the wrapping; the clipping and truncating modes wrap like
                // WordWrap here. Word wrapping falls back to characters when a single word is
                // wider than the line.
                pango_layout_set_wrap(layout,
                    TextAttributes::lineBreakFrom(first) == TextAttributes::LineBreak::CharWrap ? PANGO_WRAP_CHAR
                                                                                                : PANGO_WRAP_WORD_CHAR);
            }
        }
        // Frees the lines and runs along with the layout, so no pango pointer taken from it may
        // outlive this storage.
        ~LayoutStorage() { g_object_unref(layout); }
        LayoutStorage(const LayoutStorage&) = delete;
        LayoutStorage& operator=(const LayoutStorage&) = delete;

        // Lone surrogates become U+FFFD (three bytes), so that pango always gets valid UTF-8.
        std::string encode(const std::u16string& units)
        {
            // Fills both tables while it encodes. For "a", U+20AC and U+1F600 (four UTF-16 units)
            // byteOfIndex becomes 0, 1, 4, 4, 8 and characterOfIndex 0, 1, 2, 2, 3. Neither table
            // ever decreases, which indexOfByte relies on.
            std::string utf8;
            utf8.reserve(units.size());
            byteOfIndex.assign(units.size() + 1, 0);
            characterOfIndex.assign(units.size() + 1, 0);
            int characters = 0;
            for (size_t i = 0; i < units.size(); ++i) {
                byteOfIndex[i] = static_cast<int>(utf8.size());
                characterOfIndex[i] = characters++;
                uint32_t c = units[i];
                // A high surrogate counts as half of a pair only when a low one follows; at the
                // end of the text, or before anything else, it is a lone one.
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
                    && units[i + 1] <= 0xDFFF) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                    // The second half of a pair stands where its character starts.
                    byteOfIndex[i + 1] = byteOfIndex[i];
                    characterOfIndex[i + 1] = characterOfIndex[i];
                    ++i;
                } else if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0xFFFD;
                if (c < 0x80)
                    utf8 += static_cast<char>(c);
                else if (c < 0x800) {
                    utf8 += static_cast<char>(0xC0 | (c >> 6));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    utf8 += static_cast<char>(0xE0 | (c >> 12));
                    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    utf8 += static_cast<char>(0xF0 | (c >> 18));
                    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            // The extra entry lets the end of a range be looked up like any other index, also in
            // empty text.
            byteOfIndex[units.size()] = static_cast<int>(utf8.size());
            characterOfIndex[units.size()] = characters;
            return utf8;
        }

        // The first UTF-16 index at or after the byte offset.
        uint64_t indexOfByte(int byte) const
        {
            // Of the two equal entries of a surrogate pair the search finds the first, so a range
            // starts at the front of the pair. With the bytes 0, 1, 4, 4, 8, byte 4 gives index 2
            // and byte 8 gives index 4, the end.
            auto found = std::lower_bound(byteOfIndex.begin(), byteOfIndex.end(), byte);
            return static_cast<uint64_t>(found - byteOfIndex.begin());
        }

        // Takes bytes within this layout and answers indices in the caller's string. With offset
        // 10 and the table 0, 1, 4, 4, 8, seven bytes from byte 1 cover the local indices 1 to 4,
        // so the answer is location 11, length 3.
        Range rangeOfBytes(int start, int length) const
        {
            uint64_t first = indexOfByte(start);
            uint64_t end = indexOfByte(start + length);
            return { offset + first, end - first };
        }
    };

} // namespace text_detail

namespace {

    double points(int pangoUnits)
    {
        return pangoUnits / static_cast<double>(PANGO_SCALE);
    }

    const PangoLayoutLine* pangoLine(const void* line)
    {
        return static_cast<const PangoLayoutLine*>(line);
    }

    // Where a line of natural ascent and descent sits under the paragraph's line settings: the height it takes,
    // its baseline from its top, and the space it leaves below. The line keeps its descent below the baseline, so
    // a shorter line loses room above its glyphs, a taller one gains it there.
    struct LinePlacement {
        double height;
        double baseline;
        double spacing;
    };

    // The multiple is applied before the cap. With ascent 9, descent 3, leading 2, a multiple of
    // 1.5 and a maximum height of 16, the height goes from 12 to 18 and is capped at 16; the
    // baseline then lies 13 below the top and 2 points of spacing follow.
    LinePlacement placeLine(const TextAttributes::ParagraphStyle& style, double ascent, double descent, double leading)
    {
        double height = ascent + descent;
        if (style.lineHeightMultiple > 0)
            height *= style.lineHeightMultiple;
        if (style.maximumLineHeight > 0)
            height = std::fmin(height, style.maximumLineHeight);
        double spacing = style.maximumLineSpacing > 0 ? std::fmin(leading, style.maximumLineSpacing) : leading;
        return { height, height - descent, spacing };
    }

} // namespace

// The line pointer must come from this storage's layout. It is borrowed, not referenced, and stays
// valid because the line holds the storage.
TextLine::TextLine(std::shared_ptr<text_detail::LayoutStorage> storage, const void* line)
    : m_storage(std::move(storage))
    , m_pangoLine(line)
{
    auto* layoutLine = const_cast<PangoLayoutLine*>(pangoLine(line));
    m_range = m_storage->rangeOfBytes(layoutLine->start_index, layoutLine->length);
    PangoRectangle logical;
    pango_layout_line_get_extents(layoutLine, nullptr, &logical);
    // Line extents are relative to the baseline.
    m_ascent = -points(logical.y);
    // Y grows downwards from the baseline here: a logical y of -9 with a height of 12 means ascent
    // 9 and descent 3.
    m_descent = points(logical.y + logical.height);
    m_width = points(logical.width);
    // Pango lists a line's runs in visual order, left to right, so adding up their widths gives
    // each run's x even where directions mix.
    double x = 0;
    for (GSList* item = layoutLine->runs; item; item = item->next) {
        auto* run = static_cast<PangoLayoutRun*>(item->data);
        double width = points(pango_glyph_string_get_width(run->glyphs));
        Range range = m_storage->rangeOfBytes(run->item->offset, run->item->length);
        // One lookup at the run's start is enough, because the markers in the layout end runs
        // where dictionaries change. The storage's text counts from 0, so the offset is taken off
        // again.
        const Attributes& attributes = m_storage->text.length()
            ? m_storage->text.attributesAt(range.location - m_storage->offset)
            : Attributes();
        GlyphRun glyphRun(range, attributes,
            TextAttributes::fontFrom(attributes, Font::systemFont(text_detail::defaultFontSize)),
            (run->item->analysis.level & 1) != 0, x, width);
        // Borrowed from the layout; draw needs its glyphs and font later.
        glyphRun.m_pangoRun = run;
        // The font with the largest leading sets the space below the whole line.
        m_leading = std::fmax(m_leading, glyphRun.font().leading());
        m_runs.push_back(std::move(glyphRun));
        x += width;
    }
}

TextLine TextLine::create(const AttributedString& text)
{
    return create(text, { 0, text.length() });
}

TextLine TextLine::create(const AttributedString& text, Range range)
{
    // A range that reaches past the end is cut to the text: for 10 units, location 8 with length 5
    // becomes length 2, and a location past the end gives an empty line at the end.
    uint64_t location = std::min<uint64_t>(range.location, text.length());
    uint64_t length = std::min<uint64_t>(range.length, text.length() - location);
    auto storage = std::make_shared<text_detail::LayoutStorage>(
        location == 0 && length == text.length() ? text : text.attributedSubstring({ location, length }), location, 0,
        true);
    PangoLayoutLine* line = pango_layout_get_line_readonly(storage->layout, 0);
    return TextLine(storage, line);
}

bool TextLine::isRightToLeft() const
{
    // The run holding the line's first index in reading order decides, which need not be the
    // leftmost run. An empty line has no such run and counts as left to right.
    for (const auto& run : m_runs) {
        if (run.range().contains(m_range.location))
            return run.isRightToLeft();
    }
    return false;
}

double TextLine::offsetForStringIndex(uint64_t index) const
{
    // Indices outside the line answer for its nearest end rather than reading outside the table.
    uint64_t clamped = std::clamp(index, m_range.location, m_range.end());
    uint64_t local = clamped - m_storage->offset;
    int x = 0;
    auto* line = const_cast<PangoLayoutLine*>(pangoLine(m_pangoLine));
    // The end index belongs to no character of this line, so the position comes from the last
    // character instead. In right-to-left text that trailing edge is on the left. An empty line
    // has no last character and takes the other branch.
    if (clamped == m_range.end() && m_range.length) {
        // The trailing edge of the last character.
        pango_layout_line_index_to_x(line, m_storage->byteOfIndex[local - 1], 1, &x);
    } else
        pango_layout_line_index_to_x(line, m_storage->byteOfIndex[local], 0, &x);
    return points(x);
}

std::optional<TextLine> TextLine::truncated(double width, const AttributedString& token) const
{
    // Answers the line itself if it fits, nothing if even the token is too wide, and otherwise the
    // longest prefix that fits together with the token. The token goes at the end of the text,
    // whatever truncating mode the paragraph style names.
    if (width >= m_width)
        return *this;
    // Positive infinity has already returned above, so this stops NaN and negative infinity.
    if (!std::isfinite(width))
        return std::nullopt;
    if (TextLine::create(token).typographicWidth() > width)
        return std::nullopt;

    const auto& storage = *m_storage;
    // The storage may hold more than this line, so the prefix is measured from the line's own
    // start within it.
    uint64_t start = m_range.location - storage.offset;
    uint64_t end = m_range.end() - storage.offset;
    int attributeCount = 0;
    const PangoLogAttr* logAttributes = pango_layout_get_log_attrs_readonly(storage.layout, &attributeCount);
    // Prefix ends that fall on grapheme boundaries, shortest first; the empty prefix always qualifies.
    std::vector<uint64_t> ends { start };
    // The full line is not a candidate, since it is already known to be too wide.
    for (uint64_t index = start + 1; index < end; ++index) {
        int character = storage.characterOfIndex[index];
        if (storage.characterOfIndex[index - 1] == character)
            continue; // inside a surrogate pair
        // Cutting only at cursor positions keeps a base letter together with its combining marks.
        // Pango's attributes count characters, not UTF-16 units, hence the mapped index.
        if (character < attributeCount && logAttributes[character].is_cursor_position)
            ends.push_back(index);
    }
    // Prefix and token are laid out together, as shaping across the join can change the width. The
    // new storage starts at this line's location, so the prefix keeps the caller's indices and the
    // token's count on from there.
    auto lineFor = [&](uint64_t prefixEnd) {
        MutableAttributedString text(storage.text.attributedSubstring({ start, prefixEnd - start }));
        text.append(token);
        auto cut = std::make_shared<text_detail::LayoutStorage>(text, m_range.location, 0, true);
        return TextLine(cut, pango_layout_get_line_readonly(cut->layout, 0));
    };
    // Widths grow with the prefix, so the longest fitting one is found by halving.
    size_t low = 0, high = ends.size() - 1;
    // Rounding the middle up is what ends the loop: with low 2 and high 3, rounding down would try
    // 2 again forever. With five ends of which index 2 is the last to fit, it tries 2, then 3, and
    // stops at 2.
    while (low < high) {
        size_t middle = (low + high + 1) / 2;
        if (lineFor(ends[middle]).typographicWidth() <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // If nothing longer fits, this is the empty prefix, leaving the token alone, which was
    // measured above.
    return lineFor(ends[low]);
}

void TextLine::draw(GraphicsContext& context, Point origin, const std::optional<Color>& override) const
{
    cairo_t* cr = context.cairo();
    for (const auto& run : m_runs) {
        auto* pango = static_cast<const PangoLayoutRun*>(run.m_pangoRun);
        // The override replaces the colour of all runs; without it, a run whose colour entry is
        // absent or unreadable is painted black.
        Color color = override
            ? *override
            : TextAttributes::colorFrom(run.attributes()[ForegroundColorAttributeName]).value_or(Color::black());
        context.paint(
            [&] {
                // Cairo stores path points already transformed, so putting the matrix back leaves
                // the outlines where they are and lets the painting run in the caller's space.
                cairo_matrix_t saved;
                cairo_get_matrix(cr, &saved);
                // Glyphs are drawn y-down; the line's space is y-up.
                cairo_translate(cr, origin.x + run.position().x, origin.y);
                cairo_scale(cr, 1, -1);
                // Pango starts the glyphs at the current point, which must therefore be the run's
                // baseline start.
                cairo_move_to(cr, 0, 0);
                pango_cairo_glyph_string_path(cr, pango->item->analysis.font, pango->glyphs);
                cairo_set_matrix(cr, &saved);
            },
            [&] { color.setAsSource(cr); });
    }
}

TextFrame TextFrame::create(const AttributedString& text, const Rect& rect, Range range)
{
    TextFrame frame;
    frame.m_rect = rect;
    uint64_t location = std::min<uint64_t>(range.location, text.length());
    // A length of 0 stands for "to the end of the text", not for an empty range.
    uint64_t length
        = range.length ? std::min<uint64_t>(range.length, text.length() - location) : text.length() - location;
    // Starts out empty, so a frame that returns early or keeps no line reports no visible text.
    frame.m_visible = { location, 0 };
    Rect area = rect.standardized();
    // The comparisons are written negated so that a NaN size is turned away as well.
    if (!(area.size.width > 0) || !(area.size.height > 0) || length == 0)
        return frame;
    auto storage = std::make_shared<text_detail::LayoutStorage>(
        text.attributedSubstring({ location, length }), location, area.size.width, false);
    // The first character's paragraph style governs the line heights of the whole frame, later
    // paragraphs included.
    auto style = TextAttributes::paragraphStyleFrom(storage->text.attributesAt(0));
    // The running top, y-down, used only when line settings restack the lines.
    double top = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(storage->layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        double baseline = points(pango_layout_iter_get_baseline(iter));
        TextLine line(storage, pango_layout_iter_get_line_readonly(iter));
        double bottom = points(logical.y + logical.height);
        if (style.hasLineSettings()) {
            // Pango stacks lines at their natural heights; the paragraph's settings restack them.
            LinePlacement placed = placeLine(style, line.ascent(), line.descent(), line.leading());
            // With lines of height 16, baseline 13 and spacing 2, the baselines fall at 13, 31 and
            // 49 below the top.
            baseline = top + placed.baseline;
            bottom = top + placed.height;
            top = bottom + placed.spacing;
        }
        // A line is kept while its whole height fits in the rectangle.
        if (bottom > area.size.height + 1e-6)
            break;
        // Flips the baseline to y-up: in an area 100 high, a baseline 13 below the top is stored
        // as 87. The x holds the shift pango made for alignment.
        frame.m_origins.push_back({ points(logical.x), area.size.height - baseline });
        // Must come before the line is moved into the list. The visible range ends with the last
        // line kept, so a caller can continue with the text after it.
        frame.m_visible.length = line.range().end() - location;
        frame.m_lines.push_back(std::move(line));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return frame;
}

namespace {

    struct Stretch {
        double start;
        double width;
    };

    // The widest part of [0, width) that none of the exclusions covers between top and bottom (y down).
    Stretch widestFreeStretch(double width, double top, double bottom, const std::vector<Rect>& exclusions)
    {
        std::vector<std::pair<double, double>> blocked;
        for (const auto& exclusion : exclusions) {
            Rect r = exclusion.standardized();
            // An exclusion that merely touches the band's edge takes no room from it.
            if (r.maxY() <= top || r.minY() >= bottom || r.size.width <= 0)
                continue;
            blocked.emplace_back(std::fmax(0, r.minX()), std::fmin(width, r.maxX()));
        }
        // Sorted by left edge, the gaps can be found in one sweep. In a width of 100 with 20 to 40
        // and 30 to 60 blocked, the gaps are 0 to 20 and 60 to 100, so the answer starts at 60 and
        // is 40 wide.
        std::sort(blocked.begin(), blocked.end());
        Stretch best { 0, 0 };
        double cursor = 0;
        for (const auto& [from, to] : blocked) {
            // A strict comparison, so the leftmost of equally wide gaps wins.
            if (from - cursor > best.width)
                best = { cursor, from - cursor };
            // The cursor never moves back, which matters when one exclusion lies inside or
            // overlaps an earlier one.
            cursor = std::fmax(cursor, to);
        }
        if (width - cursor > best.width)
            best = { cursor, width - cursor };
        return best;
    }

} // namespace

TextFrame TextFrame::create(
    const AttributedString& text, const Rect& rect, const std::vector<Rect>& exclusions, Range range)
{
    // Without exclusions each line has the same width, so a single layout serves the whole frame.
    if (exclusions.empty())
        return create(text, rect, range);
    TextFrame frame;
    frame.m_rect = rect;
    uint64_t location = std::min<uint64_t>(range.location, text.length());
    uint64_t end = range.length ? location + std::min<uint64_t>(range.length, text.length() - location) : text.length();
    frame.m_visible = { location, 0 };
    Rect area = rect.standardized();
    if (!(area.size.width > 0) || !(area.size.height > 0) || end == location)
        return frame;
    // The style is read once for the whole frame, while alignment and wrapping come from the first
    // character of each line's own layout.
    auto style = TextAttributes::paragraphStyleFrom(text.attributesAt(location));
    double top = 0;
    uint64_t next = location;
    while (next < end) {
        // The line's height at full width decides the band the exclusions are measured over.
        auto probe = std::make_shared<text_detail::LayoutStorage>(
            text.attributedSubstring({ next, end - next }), next, area.size.width, false);
        PangoRectangle probeLine;
        PangoLayoutIter* probeIter = pango_layout_get_iter(probe->layout);
        pango_layout_iter_get_line_extents(probeIter, nullptr, &probeLine);
        double height = points(probeLine.height);
        if (style.hasLineSettings()) {
            // Line settings change how tall the band is, so the probe's first line is placed by
            // the same rules as the real one below.
            TextLine probeFirst(probe, pango_layout_iter_get_line_readonly(probeIter));
            height = placeLine(style, probeFirst.ascent(), probeFirst.descent(), probeFirst.leading()).height;
        }
        pango_layout_iter_free(probeIter);
        // A line of no height would leave the top where it is, so it ends the layout just as one
        // that does not fit does.
        if (!(height > 0) || top + height > area.size.height + 1e-6)
            break;
        // The exclusions are measured from the area's top left corner, y-down; the rectangle's
        // origin is not added to them.
        Stretch stretch = widestFreeStretch(area.size.width, top, top + height, exclusions);
        // With less than a point free, the band is passed over and the same text is tried again
        // lower down. The top grows each time, so this ends at the area's bottom at the latest.
        if (stretch.width < 1) {
            top += height;
            continue;
        }
        // All the remaining text is laid out to the free width but only the first line is kept, so
        // the work for each line grows with the text still to come.
        auto storage = std::make_shared<text_detail::LayoutStorage>(
            text.attributedSubstring({ next, end - next }), next, stretch.width, false);
        PangoLayoutIter* iter = pango_layout_get_iter(storage->layout);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        double baseline = points(pango_layout_iter_get_baseline(iter));
        TextLine line(storage, pango_layout_iter_get_line_readonly(iter));
        // The next line starts where pango's second line does, past any paragraph separator.
        uint64_t following = end;
        // Moving on changes what the iterator answers, so the first line's extents and baseline
        // are read before this. The byte index is local to this layout, whose text starts at next.
        // With no second line the text is used up and the loop ends.
        if (pango_layout_iter_next_line(iter))
            following = next + storage->indexOfByte(pango_layout_iter_get_line_readonly(iter)->start_index);
        pango_layout_iter_free(iter);
        double advance = points(logical.height);
        if (style.hasLineSettings()) {
            LinePlacement placed = placeLine(style, line.ascent(), line.descent(), line.leading());
            baseline = placed.baseline;
            advance = placed.height + placed.spacing;
        }
        // Pango's x is relative to the free stretch, so the stretch's start is added. With an area
        // 100 high, top 18 and baseline 13, the stored y is 69.
        frame.m_origins.push_back({ stretch.start + points(logical.x), area.size.height - (top + baseline) });
        frame.m_visible.length = line.range().end() - location;
        frame.m_lines.push_back(std::move(line));
        top += advance;
        // Guards against a layout that uses up no text, which would repeat the same line down the
        // area.
        if (following <= next)
            break;
        next = following;
    }
    return frame;
}

void TextFrame::draw(GraphicsContext& context) const
{
    // Origins are kept relative to the area's lower left corner, so the corner of the standardized
    // rectangle is added only here.
    Rect area = m_rect.standardized();
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_lines[i].draw(context, { area.origin.x + m_origins[i].x, area.origin.y + m_origins[i].y });
}

} // namespace pf
