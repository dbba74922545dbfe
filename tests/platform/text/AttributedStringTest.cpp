/*
 * Checks that attributed text keeps its characters and attribute runs in step while it is edited,
 * imported from HTML, or turned into a property list and read back. Layouts are compared through
 * stretches(), which walks one attribute over the whole text and prints what it meets, so a wrong
 * split, a missed join and a wrong value all show up as a different string. The property list
 * tests go both ways: forms written by the class must read back equal, and forms built by hand
 * with one defect must be refused.
 */
#include "platform/text/AttributedString.h"

#include "platform/foundation/Exception.h"
#include "platform/text/HTMLImporter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using pf::AttributedString;
using pf::Attributes;
using pf::MutableAttributedString;
using pf::Range;

namespace {

// "text[name=value]" per stretch of one attribute, so a layout reads as one line.
std::string stretches(const AttributedString& text, const char* name)
{
    std::string out;
    text.enumerateAttribute(name, { 0, text.length() }, [&](const pf::Value* value, Range range, bool&) {
        out += "<" + text.string().substring(range).utf8();
        // A stretch without the attribute prints as <text>, one with it as <text|value>. A value
        // that is not a string, such as a font, prints as *.
        if (value)
            out += "|" + (value->isString() ? value->stringValue().utf8() : std::string("*"));
        out += ">";
    });
    return out;
}

} // namespace

TEST(AttributedString, RunsSplitAndJoinAsAttributesChange)
{
    MutableAttributedString text("Hello world", { { "a", 1 } });
    // A range is a location and a length, so { 2, 5 } covers "llo w" and one run becomes three.
    text.addAttribute("b", pf::String("x"), { 2, 5 });
    EXPECT_EQ("<He><llo w|x><orld>", stretches(text, "b"));
    Range run;
    // Index 3 lies inside the middle run. The run handed back is the whole of it, starting at 2
    // and not at the index asked for.
    EXPECT_EQ(2u, text.attributesAt(3, &run).size());
    EXPECT_EQ(2u, run.location);
    EXPECT_EQ(5u, run.length);
    // The removal also covers stretches that never had "b". What is left must equal text that was
    // never split.
    text.removeAttribute("b", { 0, text.length() });
    EXPECT_EQ(AttributedString("Hello world", { { "a", 1 } }), text);
}

TEST(AttributedString, ReplacingKeepsTheAttributesAroundIt)
{
    MutableAttributedString text("abc", { { "k", pf::String("1") } });
    text.replaceCharacters({ 1, 1 }, AttributedString("XY", { { "k", pf::String("2") } }));
    EXPECT_EQ("aXYc", text.string().utf8());
    EXPECT_EQ("<a|1><XY|2><c|1>", stretches(text, "k"));
    // An empty range at the end inserts. A plain string brings no attributes, so "!" takes those
    // of the "c" before it and joins its stretch.
    text.replaceCharacters({ 4, 0 }, pf::String("!"));
    EXPECT_EQ("<a|1><XY|2><c!|1>", stretches(text, "k"));
    text.deleteCharacters({ 0, 3 });
    EXPECT_EQ("<c!|1>", stretches(text, "k"));
    EXPECT_EQ("!", text.attributedSubstring({ 1, 1 }).string().utf8());
    // Location 1 is inside "c!", but 1 + 5 runs past its end. That throws and is not cut short.
    EXPECT_THROW(text.attributedSubstring({ 1, 5 }), pf::Exception);
}

TEST(HTMLImporter, KeepsParagraphsLinksAndStyles)
{
    auto text = pf::HTMLImporter::attributedStringFromHTML(
        "<p>One <b>bold</b></p><p>Two <a href=' http://h.example/x '>link</a><br>three</p>"
        "<script>alert(1)</script><style>p{}</style><ul><li>item</li></ul>");
    ASSERT_TRUE(text);
    // Paragraphs, the line break and the list item are parted by one newline each, with none at
    // the end, and script and style contents are left out.
    EXPECT_EQ("One bold\nTwo link\nthree\nitem", text->string().utf8());
    // The blanks around the address in href are trimmed, and the newline between paragraphs
    // carries no link.
    EXPECT_EQ("<One bold\nTwo ><link|http://h.example/x><\nthree\nitem>", stretches(*text, pf::LinkAttributeName));
    EXPECT_EQ("<One ><bold|*><\nTwo link\nthree\nitem>", stretches(*text, pf::FontAttributeName));
    // One stretch without a value clears the flag for good, because &= cannot set it again.
    bool everyCharacterStyled = true;
    text->enumerateAttribute(pf::ParagraphStyleAttributeName, { 0, text->length() },
        [&](const pf::Value* value, Range, bool&) { everyCharacterStyled &= value != nullptr; });
    EXPECT_TRUE(everyCharacterStyled);
}

TEST(HTMLImporter, PlainTextAndEmptyInput)
{
    auto text = pf::HTMLImporter::attributedStringFromHTML("just   text\n here");
    ASSERT_TRUE(text);
    EXPECT_EQ("just text here", text->string().utf8());
    EXPECT_FALSE(pf::HTMLImporter::attributedStringFromHTML(pf::String()));
}

TEST(AttributedString, PropertyListFormReadsBackEqual)
{
    auto html = pf::HTMLImporter::attributedStringFromHTML(
        "<p>caf\xC3\xA9 <a href=\"https://example.com\">link</a></p><p>two</p>");
    ASSERT_TRUE(html);
    auto back = AttributedString::fromPropertyList(html->propertyList());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *html);
    EXPECT_EQ(stretches(*back, pf::LinkAttributeName), stretches(*html, pf::LinkAttributeName));

    // Empty text must come back as a present result of length zero, which is different from a
    // refusal.
    auto empty = AttributedString::fromPropertyList(AttributedString().propertyList());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
}

TEST(AttributedString, MalformedPropertyListFormsAreRefused)
{
    auto form = [](pf::Value text, pf::Array runs) {
        pf::Dictionary dictionary;
        dictionary.set("string", std::move(text));
        dictionary.set("runs", pf::Value(std::move(runs)));
        return pf::Value(std::move(dictionary));
    };
    auto run = [](pf::Value length, pf::Value attributes = pf::Value(pf::Dictionary())) {
        pf::Dictionary entry;
        entry.set("length", std::move(length));
        entry.set("attributes", std::move(attributes));
        return pf::Value(std::move(entry));
    };
    struct Row {
        const char* name;
        pf::Value value;
    };
    // Run lengths must add up to the text exactly: for "abc", 2 is too short and 2 + 2 too long.
    // The lengths -1 and 4 do add up to 3, so checking the sum alone would let them through. 1 <<
    // 63 does not fit a signed 64-bit length.
    const Row rows[] = {
        { "not a dictionary", pf::Value("text") },
        { "no runs", pf::Value(pf::Dictionary()) },
        { "text not a string", form(pf::Value(3), { run(pf::Value(3)) }) },
        { "runs too short", form(pf::Value("abc"), { run(pf::Value(2)) }) },
        { "runs too long", form(pf::Value("abc"), { run(pf::Value(2)), run(pf::Value(2)) }) },
        { "negative length", form(pf::Value("abc"), { run(pf::Value(-1)), run(pf::Value(4)) }) },
        { "huge length", form(pf::Value("abc"), { run(pf::Value(uint64_t(1) << 63)) }) },
        { "length not a number", form(pf::Value("abc"), { run(pf::Value("3")) }) },
        { "attributes not a dictionary", form(pf::Value("abc"), { run(pf::Value(3), pf::Value("bold")) }) },
        { "run not a dictionary", form(pf::Value("abc"), { pf::Value(3) }) },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(AttributedString::fromPropertyList(row.value));
    }
    // The same builders with lengths 1 + 2 are accepted, so the refusals above come from the
    // defects and not from the way the forms are built.
    EXPECT_TRUE(AttributedString::fromPropertyList(form(pf::Value("abc"), { run(pf::Value(1)), run(pf::Value(2)) })));
}
