/*
 * Builds small package folders on disk and checks how QXTEpubUtility finds their package document
 * and identifier, and how QXTUniqueIdentifierGenerator turns them into an id. makePackage writes a
 * container naming the package document, plus the document itself, and the tests hand the
 * resulting folder path to the code under test. Whether an identifier is granted depends on the
 * folder's extension, the contributor and the XML layout. Where none is granted, the generator
 * falls back to an MD5 digest of the package document.
 */
#include "framework/Utilities/QXTEpubUtility.h"

#include "framework/Utilities/QXTStreamingHash.h"
#include "framework/Utilities/QXTUniqueIdentifierGenerator.h"
#include "platform/log/LogCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using testsupport::TemporaryFolder;

namespace fs = std::filesystem;

namespace {

// fullPath is pasted into the attribute unescaped, so pass text without quotes, ampersands or
// angle brackets.
std::string container(const std::string& fullPath)
{
    return R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path=")"
        + fullPath + R"(" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>)";
}

std::string packageDocument(const std::string& producer, bool metadataFirst = true)
{
    // The package element names BookId as its unique identifier, so the decoy placed before it
    // catches a reader that takes the first identifier it meets. An empty producer leaves the
    // contributor element out altogether.
    std::string metadata = R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>A Book</dc:title>
    <dc:identifier id="other">not-this-one</dc:identifier>
    <dc:identifier id="BookId">urn:uuid:1234-abcd</dc:identifier>)"
        + (producer.empty() ? std::string() : "\n    <dc:contributor id=\"bkp\">" + producer + "</dc:contributor>")
        + "\n  </metadata>";
    std::string manifest = "<manifest/>";
    return R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" unique-identifier="BookId" version="2.0">
  )" + (metadataFirst ? metadata + manifest : manifest + metadata)
        + "\n</package>";
}

// A package folder named name holding OEBPS/content.opf.
std::string makePackage(const TemporaryFolder& folder, const std::string& name, const std::string& document,
    const std::string& fullPath = "OEBPS/content.opf")
{
    fs::create_directories(folder.file(name + "/META-INF"));
    fs::create_directories(folder.file(name + "/OEBPS"));
    folder.write(name + "/META-INF/container.xml", container(fullPath));
    // The document is stored here whatever fullPath says, which lets a test point the container
    // somewhere else.
    folder.write(name + "/OEBPS/content.opf", document);
    return folder.file(name);
}

} // namespace

TEST(QXTEpubUtilityTest, PackageDocumentPathFromTheContainer)
{
    TemporaryFolder folder;
    auto package = makePackage(folder, "book.epub", packageDocument(""));
    EXPECT_EQ(QXTEpubUtility::opfPathFromEpubPath(pf::String(package)), pf::String(package + "/OEBPS/content.opf"));
    EXPECT_TRUE(QXTEpubUtility::opfPathFromEpubPath(pf::String(folder.file("missing"))).isNull());
    EXPECT_TRUE(QXTEpubUtility::opfPathFromEpubPath(pf::String("")).isNull());
}

TEST(QXTEpubUtilityTest, FullPathLeavingThePackageIsRefused)
{
    for (auto* fullPath : { "../outside.opf", "OEBPS/../../outside.opf", "/etc/passwd", "" }) {
        TemporaryFolder folder;
        auto package = makePackage(folder, "book.epub", packageDocument(""), fullPath);
        // Both dotted paths resolve to this file: book.epub/OEBPS/../../outside.opf is outside.opf
        // beside the package. Since it exists and is well formed, a null result for those rows
        // comes from the path check and not from a missing file.
        folder.write("outside.opf", packageDocument("Pagrin Author"));
        EXPECT_TRUE(QXTEpubUtility::opfPathFromEpubPath(pf::String(package)).isNull()) << fullPath;
    }
}

TEST(QXTEpubUtilityTest, IdentifierRules)
{
    struct Case {
        const char* name;
        std::string producer;
        bool metadataFirst;
        const char* expected; // null: none
    };
    // A .pagrin name is enough by itself. An .epub name, in either case, also needs a Pagrin
    // Author contributor, where a trailing version does no harm. Another extension gets nothing
    // even with that contributor.
    const Case cases[] = {
        { "book.pagrin", "", true, "urn:uuid:1234-abcd" },
        { "book.pagrin", "Someone Else", true, "urn:uuid:1234-abcd" },
        { "book.epub", "Pagrin Author 2.1", true, "urn:uuid:1234-abcd" },
        { "BOOK.EPUB", "Pagrin Author", true, "urn:uuid:1234-abcd" },
        { "book.epub", "Someone Else", true, nullptr },
        { "book.epub", "", true, nullptr },
        { "book.pagrin", "", false, nullptr }, // the first child is not the metadata
        { "book.folder", "Pagrin Author", true, nullptr },
    };
    for (auto& [name, producer, metadataFirst, expected] : cases) {
        // Folder names repeat across the rows, so each row gets its own folder and cannot read a
        // document left by an earlier one.
        TemporaryFolder folder;
        auto package = makePackage(folder, name, packageDocument(producer, metadataFirst));
        auto identifier = QXTEpubUtility::uniqueIdentifierFromPath(pf::String(package));
        if (expected)
            EXPECT_EQ(identifier, pf::String(expected)) << name << " / " << producer;
        else
            EXPECT_TRUE(identifier.isNull()) << name << " / " << producer;
    }
}

TEST(QXTUniqueIdentifierGeneratorTest, FallsBackToTheDigestOfThePackageDocument)
{
    TemporaryFolder folder;
    // This contributor earns no identifier, which forces the digest. It is taken over content.opf,
    // not the folder, and its 16 bytes print as 32 hex digits.
    auto package = makePackage(folder, "book.epub", packageDocument("Someone Else"));
    auto expected
        = QXTStreamingHashStringWithFilePathSync(pf::String(package + "/OEBPS/content.opf"), QXTStreamingHashTypeMD5);
    EXPECT_EQ(QXTUniqueIdentifierGenerator::uniqueIdFromEpubPath(pf::String(package)), expected);
    EXPECT_EQ(expected.length(), 32u);

    auto qualified = makePackage(folder, "good.epub", packageDocument("Pagrin Author"));
    EXPECT_EQ(
        QXTUniqueIdentifierGenerator::uniqueIdFromTrelmPath(pf::String(qualified)), pf::String("urn:uuid:1234-abcd"));
}

TEST(QXTUniqueIdentifierGeneratorTest, DigestOfFilesAndMissingFiles)
{
    TemporaryFolder folder;
    // A file of no bytes still has a digest, the MD5 of empty input in upper case. Null is kept
    // for paths that cannot be hashed.
    folder.write("empty.pdf", "");
    EXPECT_EQ(QXTUniqueIdentifierGenerator::uniqueIdFromPdfPath(pf::String(folder.file("empty.pdf"))),
        pf::String("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_TRUE(QXTUniqueIdentifierGenerator::md5FromPath(pf::String("")).isNull());
    // The capture must exist before the failing call, or the logged line is missed.
    pf::testing::LogCapture capture;
    EXPECT_TRUE(QXTUniqueIdentifierGenerator::md5FromPath(pf::String(folder.file("missing.pdf"))).isNull());
    bool logged = false;
    for (auto& message : capture.messages())
        logged |= message.hasPrefix("Error hashing file: ");
    EXPECT_TRUE(logged);
}
