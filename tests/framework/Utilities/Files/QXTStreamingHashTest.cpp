/*
 * Checks MD5 and SHA-1 digests of files, through a form that completes on a queue and synchronous
 * forms that return bytes or upper-case hex. Digests of larger files are compared with OpenSSL's
 * result over the same bytes. The failure tests expect null data together with an error, and the
 * asynchronous ones also count completions, since a call must complete exactly once. Their
 * callbacks refer to local variables, so the test waits for the signal before it reads them.
 */
#include "framework/Utilities/QXTStreamingHash.h"

#include "platform/dispatch/Semaphore.h"
#include "tests/support/TemporaryFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using testsupport::TemporaryFolder;

namespace {

constexpr double patience = 10;

// Writes the high half of each byte first and in upper case, as the tested function does: 0xD4
// becomes "D4".
std::string referenceHex(const std::string& bytes, const EVP_MD* kind)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind, nullptr);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xF];
    }
    return text;
}

} // namespace

TEST(QXTStreamingHashTest, EmptyFileGivesTheDigestsOfNoBytes)
{
    TemporaryFolder folder;
    folder.write("empty", "");
    pf::ErrorRef error;
    auto md5 = QXTStreamingHashWithFilePathSync(pf::String(folder.file("empty")), QXTStreamingHashTypeMD5, &error);
    // An empty file is valid input, not an error: MD5 still gives 16 bytes, or 32 hex digits.
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(md5.size(), 16u);
    EXPECT_EQ(QXTStreamingHashStringWithFilePathSync(pf::String(folder.file("empty")), QXTStreamingHashTypeMD5),
        pf::String("D41D8CD98F00B204E9800998ECF8427E"));
    auto sha1 = QXTStreamingHashStringWithFilePathSync(pf::String(folder.file("empty")), QXTStreamingHashTypeSHA1);
    EXPECT_EQ(sha1, pf::String("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
}

TEST(QXTStreamingHashTest, FilesLargerThanOneReadMatchTheDigestOfAllTheirBytes)
{
    TemporaryFolder folder;
    // The sizes lie one below, at and one above 65536, plus one that spans several such pieces:
    // 300001 is 4 * 65536 + 37857. They catch a last piece that is lost, cut short or counted
    // twice.
    for (size_t size : { size_t(65535), size_t(65536), size_t(65537), size_t(300001) }) {
        std::string bytes(size, '\0');
        // The content varies with its position, so pieces that are skipped, repeated or put in the
        // wrong order change the digest.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        folder.write("big", bytes);
        pf::ErrorRef error;
        auto md5
            = QXTStreamingHashStringWithFilePathSync(pf::String(folder.file("big")), QXTStreamingHashTypeMD5, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(md5.utf8(), referenceHex(bytes, EVP_md5())) << size << " bytes";
        auto sha1 = QXTStreamingHashStringWithFilePathSync(pf::String(folder.file("big")), QXTStreamingHashTypeSHA1);
        EXPECT_EQ(sha1.utf8(), referenceHex(bytes, EVP_sha1())) << size << " bytes";
        EXPECT_EQ(sha1.length(), 40u);
    }
}

TEST(QXTStreamingHashTest, MissingFileGivesCodeOneWithThePathOnTheGivenQueueOnce)
{
    auto queue = pf::dispatch::Queue::create("hash.completion");
    pf::dispatch::Semaphore done;
    // Atomic because the completion runs on the queue while the test reads from its own thread.
    std::atomic<int> calls { 0 };
    std::atomic<bool> onQueue { false };
    pf::ErrorRef seen;
    pf::String path("/no/such/folder/file");
    QXTStreamingHashWithFilePath(
        path, QXTStreamingHashTypeMD5, queue, [&](const pf::Data& data, const pf::ErrorRef& error) {
            ++calls;
            onQueue = queue->isCurrent();
            seen = error;
            EXPECT_TRUE(data.isNull());
            done.signal();
        });
    ASSERT_TRUE(done.wait(patience));
    // Runs after whatever is already queued, so a second completion waiting there would be counted
    // before the check.
    queue->sync([] {});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onQueue);
    // Must stop the test on failure, because the lines below dereference the error.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->domain(), pf::String("QXTStreamingHash"));
    EXPECT_EQ(seen->code(), 1);
    // The error carries the path, so a caller handling several files can tell which one failed.
    EXPECT_EQ(seen->userInfo().get("path")->stringValue(), path);
    EXPECT_EQ(seen->localizedDescription(), pf::String("dispatch_io_create_with_path() returned NULL"));
}

TEST(QXTStreamingHashTest, ReadErrorIsReportedOnceInThePosixDomain)
{
    // A folder opens but cannot be read: the first read fails, and no further read or second result may follow.
    TemporaryFolder folder;
    auto queue = pf::dispatch::Queue::create("hash.read-error");
    std::atomic<int> calls { 0 };
    pf::ErrorRef seen;
    pf::dispatch::Semaphore done;
    QXTStreamingHashWithFilePath(pf::String(folder.path()), QXTStreamingHashTypeSHA1, queue,
        [&](const pf::Data& digest, const pf::ErrorRef& error) {
            ++calls;
            seen = error;
            EXPECT_TRUE(digest.isNull());
            done.signal();
        });
    ASSERT_TRUE(done.wait(patience));
    // Anything still queued for the call would run before this.
    for (int i = 0; i < 3; ++i)
        queue->sync([] {});
    EXPECT_EQ(calls, 1);
    ASSERT_NE(seen, nullptr);
    // Read failures keep the system's errno as their code, unlike the failure to open above, which
    // uses the hash's own domain.
    EXPECT_EQ(seen->domain(), pf::String("NSPOSIXErrorDomain"));
    EXPECT_EQ(seen->code(), EISDIR);
}

TEST(QXTStreamingHashTest, NullPathAndUnknownKindStillComplete)
{
    // Without a completion for these the synchronous forms would wait for ever.
    struct Case {
        pf::String path;
        int kind;
    };
    TemporaryFolder folder;
    folder.write("f", "x");
    // A null path and a kind outside the known ones must both end with the same invalid-argument
    // code; the cast lets 9 through to the function unchecked.
    for (auto& [path, kind] : { Case { pf::String(), 0 }, Case { pf::String(folder.file("f")), 9 } }) {
        pf::ErrorRef error;
        auto digest = QXTStreamingHashStringWithFilePathSync(path, static_cast<QXTStreamingHashType>(kind), &error);
        EXPECT_TRUE(digest.isNull());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), QXTStreamingHashErrorInvalidArgument);
    }
}
