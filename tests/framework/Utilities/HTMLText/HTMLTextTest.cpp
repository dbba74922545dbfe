/*
 * Turns HTML into plain text with a stripper and into attributed text with helper functions, and
 * compares the strings, attributes and links that remain. The stripper keeps its list settings and
 * counts on the object, so one test reads them after the call, while the table test uses a new
 * stripper for each case. The attributed text tests cover trimming, template filling and the
 * choice of links that survive conversion.
 */
#include "framework/Utilities/AttributedString+GVAdditions.h"
#include "framework/Utilities/GVHTMLStripper.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string strip(const char* html)
{
    // A new object for each call, so list state from one case cannot affect the next.
    GVHTMLStripper stripper;
    return stripper.stripHTMLString(html).utf8();
}

// The link stretches of a safe conversion, "<text|url>" for kept links.
std::string links(const pf::AttributedString& text)
{
    std::string out;
    text.enumerateAttribute(
        pf::LinkAttributeName, { 0, text.length() }, [&](const pf::Value* value, pf::Range range, bool&) {
            // Stretches without a link are reported with a null value and have to be skipped.
            if (value)
                out += "<" + text.string().substring(range).utf8() + "|" + value->stringValue().utf8() + ">";
        });
    return out;
}

} // namespace

TEST(GVHTMLStripper, StripsTagsToLines)
{
    // A bare "<" opens a tag that runs to the end if it is not closed, so "a < b" leaves "a".
    // Neighbouring breaks merge into one, and breaks at the end are trimmed. Entities are decoded
    // after the tags are removed; otherwise "< 2 &>" in the seventh case would vanish as a tag.
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        { "<p>Hello&nbsp;<b>world</b></p><br>Bye", "Hello world\nBye" },
        { "a < b", "a" },
        { "<BR>", "" },
        { "x<br/>y", "xy" },
        { "x<img src=a/>y", "x\ny" },
        { "a<p><div>b", "a\nb" },
        { "1 &lt; 2 &amp;&gt; 3", "1 < 2 &> 3" },
        // Without list conversion the end of a list is no break.
        { "<ul><li>a</li><li>b</li></ul>after", "a\nbafter" },
        { "unclosed <b tail", "unclosed" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, strip(c.html)) << c.html;
}

TEST(GVHTMLStripper, ListsAreTrackedAndCounted)
{
    GVHTMLStripper stripper;
    // With conversion on, the end of the list breaks the line before "end". The count stays
    // readable after the call, and the closing tag empties the list stack even though the items
    // were left open.
    stripper.setConvertListItems(true);
    EXPECT_EQ("a\nb\nend", stripper.stripHTMLString("<ol><li>a<li>b</ol>end").utf8());
    EXPECT_EQ(2u, stripper.orderedListItemCount());
    EXPECT_TRUE(stripper.enclosingListTags().empty());
}

TEST(GVHTMLStripper, BodyExtraction)
{
    GVHTMLStripper stripper;
    // The leading space goes but the trailing one stays. Text without a body tag comes back whole,
    // and several bodies are joined without the text between them.
    EXPECT_EQ("Hi ", stripper.htmlBody("<html><body> Hi </body></html>").utf8());
    EXPECT_EQ("no body here", stripper.htmlBody("no body here").utf8());
    EXPECT_EQ("AB", stripper.htmlBody("<body>A</body>x<body>B</body>").utf8());
    EXPECT_TRUE(stripper.htmlBody(pf::String()).isNull());
    EXPECT_EQ("Hi\nthere", GVHTMLStripper::extractPlainTextBody("<head>t</head><body><p>Hi<br>there</body>").utf8());
    EXPECT_TRUE(GVHTMLStripper::extractPlainTextBody(pf::String()).isNull());
}

TEST(AttributedStringGVAdditions, Trimming)
{
    using namespace AttributedString_GVAdditions;
    // U+FFFC stands in for an attachment. It is trimmed together with the spaces and line breaks
    // around it, and the remaining letter keeps its attribute.
    pf::AttributedString text(pf::String(u"  \uFFFC x \n"), { { "k", 1 } });
    auto trimmed = attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(text);
    EXPECT_EQ("x", trimmed.string().utf8());
    EXPECT_EQ(1u, trimmed.attributesAt(0).size());
    EXPECT_EQ(0u,
        attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(pf::AttributedString("   "))
            .length());
}

TEST(AttributedStringGVAdditions, TemplateFilling)
{
    using namespace AttributedString_GVAdditions;
    // Argument attributes are laid over the template's: at index 0 k is 2 but base is still 1,
    // while index 2, in "and", has the template's k = 1. The surplus "C" is ignored.
    auto text = attributedStringWithTemplateString(
        "%@ and %@", { { "base", 1 }, { "k", 1 } }, { { "k", 2 } }, { "A", "B", "C" });
    EXPECT_EQ("A and B", text.string().utf8());
    EXPECT_EQ(2, text.attributesAt(0)["k"].int64Value());
    EXPECT_EQ(1, text.attributesAt(0)["base"].int64Value());
    EXPECT_EQ(1, text.attributesAt(2)["k"].int64Value());
    EXPECT_EQ(2, text.attributesAt(6)["k"].int64Value());
    // A null argument ends the filling, so the second placeholder stays as written and "B" is not
    // moved up into it.
    auto stopped = attributedStringWithTemplateString("%@ %@", {}, { { "k", 2 } }, { "A", pf::String(), "B" });
    EXPECT_EQ("A %@", stopped.string().utf8());
}

TEST(AttributedStringGVAdditions, SafeHTMLKeepsParagraphStylesAndLinksWithAHost)
{
    using namespace AttributedString_GVAdditions;
    // Dropping a link keeps its text: "#top" has no host, so "top" stays as plain words. The frame
    // and the image leave nothing behind, and mixed-case tag names are recognised.
    auto text = safeAttributedStringWithHTML("<p>See <a href='#top'>top</a>, <a href='https://ok.example/p'>ok</a>"
                                             "<iframe src=x></iframe><Img Src=y> <b>bold</b> "
                                             "<font color='red'>red</font></p>",
        std::nullopt);
    ASSERT_TRUE(text);
    EXPECT_EQ("See top, ok bold red", text->string().utf8());
    EXPECT_EQ("<ok|https://ok.example/p>", links(*text));
    bool onlyAllowed = true;
    // Bold and coloured text would normally add font and colour attributes; this walks the
    // stretches to show that paragraph styles and links are the only kinds left.
    text->enumerateAttributes({ 0, text->length() }, [&](const pf::Attributes& attributes, pf::Range, bool&) {
        for (const auto& entry : attributes)
            onlyAllowed &= entry.first == pf::String(pf::ParagraphStyleAttributeName)
                || entry.first == pf::String(pf::LinkAttributeName);
    });
    EXPECT_TRUE(onlyAllowed);

    auto styled = safeAttributedStringWithHTML("<p>x</p>", pf::Attributes { { "given", 1 } });
    ASSERT_TRUE(styled);
    EXPECT_EQ(1, styled->attributesAt(0)["given"].int64Value());
    EXPECT_FALSE(safeAttributedStringWithHTML(pf::String(), std::nullopt));
}

// Feed HTML is untrusted: links that would run script or open local data never survive, host or not.
TEST(AttributedStringGVAdditions, SafeHTMLRefusesScriptAndLocalLinks)
{
    using namespace AttributedString_GVAdditions;
    // Several of these have a host, so a host check alone would let them through; the scheme has
    // to be tested too, whatever its case.
    for (const char* href :
        { "javascript://host.example/%0Aalert(1)", "JavaScript://h.example/x", "vbscript://h.example/x",
            "data://h.example/text/html,x", "file://h.example/etc/passwd", "file:///etc/passwd", "/relative" }) {
        auto text = safeAttributedStringWithHTML(std::string("<a href='") + href + "'>x</a>", std::nullopt);
        ASSERT_TRUE(text) << href;
        EXPECT_EQ("", links(*text)) << href;
    }
    // The counterpart to the loop: an ordinary link with a host stays, so the empty results above
    // do not come from dropping every link.
    auto kept = safeAttributedStringWithHTML("<a href='http://h.example/'>x</a>", std::nullopt);
    EXPECT_EQ("<x|http://h.example/>", links(*kept));
}
