/*
 * Checks the HTML document that KRAnnotationHTMLGenerator builds from header, highlight and footer
 * templates. Book stands in for the application as the delegate, answering from plain vectors that
 * a test fills before it calls documentString. The HTMLExport fixture points the main bundle at
 * the test resources, where the generator finds its templates, and HTMLExportTemplates swaps in a
 * folder with one bad template. The main bundle and the image manifest are shared by the whole
 * process, so each is reset after use. The last tests call static helpers and need none of this.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationHTMLGenerator.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/log/LogCapture.h"
#include "platform/text/DateFormatter.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace annotations_test;

struct Book : KRAnnotationHTMLGeneratorDelegate {
    std::vector<std::shared_ptr<PlainAnnotation>> annotations;
    std::vector<pf::String> chapters; // by index; shorter lists give null
    std::optional<pf::String> format;

    int64_t annotationHTMLGeneratorNumberOfAnnotations(KRAnnotationHTMLGenerator&) override
    {
        return static_cast<int64_t>(annotations.size());
    }
    std::shared_ptr<KRAnnotationProtocol> annotationHTMLGeneratorAnnotationAtIndex(
        KRAnnotationHTMLGenerator&, int64_t index) override
    {
        // Not checked against the size: the generator may ask only for indexes below the count it
        // was given.
        return annotations[static_cast<size_t>(index)];
    }
    pf::String annotationHTMLGeneratorChapterTitleForAnnotation(
        KRAnnotationHTMLGenerator&, const KRAnnotationProtocol& annotation) override
    {
        // Finds the annotation by its address, not by its values, so two equal annotations can
        // have different chapters. The loop ends with the shorter list, and an annotation beyond
        // it gets a null title.
        for (size_t i = 0; i < annotations.size() && i < chapters.size(); ++i) {
            if (annotations[i].get() == &annotation)
                return chapters[i];
        }
        return pf::String();
    }
    std::optional<pf::String> annotationHTMLGeneratorBookFormatString(KRAnnotationHTMLGenerator&) override
    {
        return format;
    }
};

class HTMLExport : public ::testing::Test {
protected:
    void SetUp() override { useBundle(VOXLET_SOURCE_DIR "/tests/support/resources"); }
    // Without the reset, later tests in the same process would go on reading this fixture's
    // templates.
    void TearDown() override { pf::Bundle::setMainBundle(nullptr); }

    static void useBundle(const pf::String& folder) { pf::Bundle::setMainBundle(pf::Bundle::bundleWithPath(folder)); }

    std::shared_ptr<KRAnnotationHTMLGenerator> generator()
    {
        auto made = std::make_shared<KRAnnotationHTMLGenerator>();
        made->setDelegate(book);
        return made;
    }

    // Held by the fixture, so the delegate stays alive while the generator is in use. Tests may
    // fill it before or after calling generator(), as long as it is before documentString().
    std::shared_ptr<Book> book = std::make_shared<Book>();
};

std::string readFile(const std::string& path)
{
    pf::Data data = pf::FileManager::defaultManager().contentsOfFile(pf::String(path));
    return std::string(data.view());
}

TEST_F(HTMLExport, DocumentMatchesTheGoldenWithEscapedTextsAndBrokenLines)
{
    // Each annotation covers one case: a line break, a bookmark that must not appear, markup
    // characters together with an underline, a missing note and an empty one. The title, author
    // and format below contain characters that HTML needs escaped.
    auto first = plainAnnotation(3, "a\nb");
    auto second = plainAnnotation(2, "<b>&");
    second->underline = true;
    second->created = pf::Date(600000000);
    auto bookmark = plainAnnotation(1, "not shown");
    bookmark->type = 1;
    auto noNote = plainAnnotation(4);
    auto emptyNote = plainAnnotation(0, "");
    book->annotations = { first, bookmark, second, noNote, emptyNote };
    // Matched to the annotations by index, so this list has to keep their order and length.
    book->chapters = { "Chapter \"One\"", "", "", "", "" };
    book->format = pf::String("Paper & Ink");

    auto html = generator();
    html->setTitle("Tom's <Book>");
    html->setAuthor("A & B");
    html->setSortAuthor("B, A");
    html->setPublisherLocation("");
    html->setPublisherName("House");
    html->setPublisherYear("1999");
    pf::String document = html->documentString();
    ASSERT_FALSE(document.isNull());

    // The date text depends on the locale, so the golden holds a marker in its place.
    pf::DateFormatter dates;
    // Has to be the style that the generator uses, otherwise the replacement finds nothing and the
    // local date text stays in the document.
    dates.setDateStyle(pf::DateFormatterLongStyle);
    std::string actual = document.replacing(dates.string(pf::Date(600000000)), "{date}").utf8() + "\n";
    std::string goldenPath = VOXLET_SOURCE_DIR "/tests/framework/Kestrun/KRCore/Annotations/golden/notes.html";
    // With the value 1 the golden file is overwritten first, so the comparison below then reads
    // back what was just written and passes. The stream is a temporary that closes at the end of
    // its statement, which puts the text on disk before it is read.
    const char* update = std::getenv("VOXLET_UPDATE_GOLDENS");
    if (update && std::string(update) == "1")
        std::ofstream(goldenPath, std::ios::binary) << actual;
    EXPECT_EQ(actual, readFile(goldenPath));
}

TEST_F(HTMLExport, WithoutDelegateOnlyHeaderAndFooterWithTheDefaultFormat)
{
    KRAnnotationHTMLGenerator html;
    pf::String document = html.documentString();
    EXPECT_FALSE(document.contains("class=\"note\""));
    EXPECT_TRUE(document.contains("ePub."));
    EXPECT_TRUE(document.contains("<title></title>"));
}

TEST_F(HTMLExport, InlineImagesEmbedSeparatorsAndLogo)
{
    pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
    // Drops images cached by name, so that they are looked up again through the manifest just set.
    pf::Image::clearNamedCache();
    auto html = generator();
    html->setUseInlineImages(true);
    pf::String document = html->documentString();
    EXPECT_TRUE(document.contains("<img src=\"data:image/png;base64,"));
    EXPECT_TRUE(document.contains("width=\"32\" height=\"36\" alt=\"Print_Acknowledgement\""));
    // The embedded separator images take the place of the rules, so not one of these may remain.
    EXPECT_FALSE(document.contains("<hr"));
    pf::ImageManifest::setPath(pf::String());
}

struct BadTemplateCase {
    const char* name;
    const char* file;
    // Null means that the template is left out of the folder altogether.
    const char* text;
};

// Used by GoogleTest to print the parameter by its name.
std::ostream& operator<<(std::ostream& out, const BadTemplateCase& c)
{
    return out << c.name;
}

class HTMLExportTemplates : public HTMLExport, public ::testing::WithParamInterface<BadTemplateCase> { };

// A template that is missing, or that would read an argument the generator does not pass or of another kind, gives
// no document.
TEST_P(HTMLExportTemplates, BadTemplateGivesNoDocumentAndALogLine)
{
    const BadTemplateCase& c = GetParam();
    testsupport::TemporaryFolder folder;
    for (const char* name : { "email_header", "email_highlight", "email_footer" }) {
        // Starts from the working template and replaces or drops only the one that the case names,
        // so a failure comes from that template.
        std::string source = readFile(std::string(VOXLET_SOURCE_DIR "/tests/support/resources/") + name + ".html");
        if (std::string(name) == c.file) {
            if (!c.text)
                continue;
            source = c.text;
        }
        folder.write(std::string(name) + ".html", source);
    }
    useBundle(pf::String(folder.path()));
    // Has to exist before the document is made, in order to catch the line that names the
    // template.
    pf::testing::LogCapture log;
    EXPECT_TRUE(generator()->documentString().isNull());
    EXPECT_TRUE(log.contains(pf::String(c.file))) << c.name;
}

// Three and five placeholders both fail for the header, so the number has to match exactly and not
// merely stay within the arguments. The other cases keep to six for the highlight and nine for the
// footer, so that the kind, the numbering, the stray percent sign or the encoding is what fails.
// The names become part of the test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HTMLExportTemplates,
    ::testing::Values(BadTemplateCase { "missing_header", "email_header", nullptr },
        BadTemplateCase { "header_takes_five", "email_header", "%@ %@ %@ %@ %@" },
        BadTemplateCase { "header_takes_three", "email_header", "%@ %@ %@" },
        BadTemplateCase { "highlight_reads_an_integer", "email_highlight", "%@ %@ %@ %@ %@ %d" },
        BadTemplateCase { "highlight_reads_a_c_string", "email_highlight", "%1$@ %2$@ %3$@ %4$@ %5$@ %6$s" },
        BadTemplateCase { "footer_skips_a_position", "email_footer", "%1$@ %2$@ %3$@ %4$@ %5$@ %6$@ %7$@ %9$@ %10$@" },
        BadTemplateCase { "footer_mixes_forms", "email_footer", "%1$@ %@ %@ %@ %@ %@ %@ %@ %@" },
        BadTemplateCase { "footer_ends_in_percent", "email_footer", "%@ %@ %@ %@ %@ %@ %@ %@ %@ %" },
        BadTemplateCase { "highlight_not_utf8", "email_highlight", "\xff\xfe %@ %@ %@ %@ %@ %@" }),
    [](const auto& info) { return std::string(info.param.name); });

// A style outside the known ones gets the same CSS as 0, and an underline overrides the colour of
// every style tried.
TEST(KRAnnotationHTMLGenerator, HighlightStyles)
{
    EXPECT_EQ(KRAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(0), pf::String("background-color:none;"));
    EXPECT_EQ(KRAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(9), pf::String("background-color:none;"));
    for (int32_t style : { 0, 1, 3, 5, 7 })
        EXPECT_EQ(KRAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(style, true),
            pf::String("text-decoration:underline;"));
    EXPECT_EQ(KRAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(3),
        pf::String("background-color:#fff19f; background:-webkit-gradient(linear, left top, left bottom, "
                   "from(rgba(255,240,110,1)), color-stop(65%, rgba(255,241,154,.75)), to(rgba(255,240,120,1)));"));
}

// Null stays null and does not become empty. The tag goes in front of each line feed, which is
// kept; in a "\r\n" pair it therefore lands between the two characters.
TEST(KRAnnotationHTMLGenerator, ReplaceNewlines)
{
    EXPECT_TRUE(KRAnnotationHTMLGenerator::replaceNewlines(pf::String()).isNull());
    EXPECT_EQ(KRAnnotationHTMLGenerator::replaceNewlines("a\nb\n"), pf::String("a<br>\nb<br>\n"));
    EXPECT_EQ(KRAnnotationHTMLGenerator::replaceNewlines("a\r\nb"), pf::String("a\r<br>\nb"));
}

// A text that starts in lower case gets a mark in front, and one that does not end like a sentence
// gets one behind; an empty text gets neither. U+01C5 is a title case letter, which is not upper
// case in Unicode's terms but still counts as a proper start.
TEST(KRAnnotationHTMLGenerator, CleanStringMarksExcerpts)
{
    // Without a strings table the ellipsis is its key.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "lower case fragment", "Email_Ellipsislower case fragmentEmail_Ellipsis" },
        { "A full sentence.", "A full sentence." },
        { "A start without an end", "A start without an endEmail_Ellipsis" },
        { "an end.", "Email_Ellipsisan end." },
        { "\u01C5 title case", "\u01C5 title caseEmail_Ellipsis" },
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(KRAnnotationHTMLGenerator::cleanString(text), pf::String(expected)) << text;
}

} // namespace
