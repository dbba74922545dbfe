/*
 * Checks how file change sources translate inotify reports, and how many sources share kernel
 * resources. The real-file tests create sources through watch(), which routes each one's events
 * into a Deliveries object under an index. The test thread changes files and then waits on that
 * object, because handlers run elsewhere, on the dispatch queue. Deliveries is declared ahead of
 * the sources in each test, so it is destroyed after them.
 */
#include "platform/fs/FileEventSource.h"

#include "TemporaryFolder.h"
#include "tests/support/InotifyLimits.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using pf::FileEventSource;

TEST(FileEventSourceTest, EveryKernelReportHasAMeaning)
{
    struct Case {
        uint32_t kernel;
        uint32_t bits;
    };
    // The events about a folder's entries (IN_CREATE, IN_MOVED_TO, IN_DELETE) count as writes to
    // the watched folder, while the _SELF events concern the watched item itself. Reports that end
    // a watch or lose events become Revoke, and a mask with several events gives the union of
    // their bits.
    const Case cases[] = {
        { IN_DELETE_SELF, FileEventSource::Delete },
        { IN_MOVE_SELF, FileEventSource::Rename },
        { IN_MODIFY, FileEventSource::Write | FileEventSource::Extend },
        { IN_CREATE, FileEventSource::Write | FileEventSource::Extend },
        { IN_MOVED_TO, FileEventSource::Write | FileEventSource::Extend },
        { IN_DELETE, FileEventSource::Write | FileEventSource::Extend },
        { IN_IGNORED, FileEventSource::Revoke },
        { IN_UNMOUNT, FileEventSource::Revoke },
        { IN_Q_OVERFLOW, FileEventSource::Revoke },
        { IN_DELETE_SELF | IN_IGNORED, FileEventSource::Delete | FileEventSource::Revoke },
    };
    for (auto [kernel, bits] : cases)
        EXPECT_EQ(FileEventSource::changeBitsForKernelEvents(kernel), bits) << std::hex << kernel;
}

TEST(FileEventSourceTest, MissingPathIsRefusedWithTheSystemError)
{
    int error = 0;
    EXPECT_EQ(FileEventSource::create("/no/such/path", FileEventSource::Write, nullptr, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

namespace {

// An upper bound only: a wait ends as soon as the bits arrive, so a passing test does not take
// this long.
constexpr auto patience = std::chrono::seconds(10);

// The bits each source of a test was handed, by index.
class Deliveries {
public:
    // The handler keeps a bare pointer to this object, which therefore has to outlive the source
    // that calls it.
    FileEventSource::EventHandler handler(size_t index)
    {
        return [this, index](uint32_t events) {
            std::lock_guard lock(m_mutex);
            // Bits pile up rather than replace each other, so a Write followed by a Delete leaves
            // both visible to a later await().
            m_bits[index] |= events;
            m_changed.notify_all();
        };
    }
    // Waits until the source has seen the bits; answers what it has seen.
    uint32_t await(size_t index, uint32_t bits)
    {
        std::unique_lock lock(m_mutex);
        // All requested bits must be present to end the wait early. After a timeout the caller
        // still gets what has arrived, which is why the tests mask the answer and check it.
        m_changed.wait_for(lock, patience, [&] { return (m_bits[index] & bits) == bits; });
        return m_bits[index];
    }
    // Does not wait, so 0 means only that nothing has arrived so far. The tests call it after
    // awaiting an event of another source.
    uint32_t seen(size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_bits[index];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<size_t, uint32_t> m_bits;
};

std::shared_ptr<FileEventSource> watch(const pf::String& path, Deliveries& deliveries, size_t index,
    const std::shared_ptr<pf::dispatch::Queue>& queue, int* error = nullptr)
{
    auto source = FileEventSource::create(path.utf8(), FileEventSource::Write | FileEventSource::Delete, queue, error);
    if (source) {
        // The handler goes in before resume(), so the source has somewhere to deliver from its
        // first event on.
        source->setEventHandler(deliveries.handler(index));
        source->resume();
    }
    return source;
}

// Opening for append creates a missing file, so an empty text makes an empty file and leaves an
// existing one unchanged.
void append(const pf::String& path, const std::string& text)
{
    std::ofstream(path.utf8(), std::ios::app | std::ios::binary) << text;
}

} // namespace

TEST(FileEventSourceTest, MoreSourcesThanTheUsersInstanceLimitShareOneInstance)
{
    std::string whyNot;
    long count = testsupport::countPastTheInstanceLimit(whyNot);
    // A count of 0 means the limit cannot be tested on this machine, and whyNot then holds the
    // reason for the skip.
    if (!count)
        GTEST_SKIP() << whyNot;
    // Taken before the first source exists, as the baseline for the comparison after the loop.
    int instancesBefore = testsupport::openInotifyInstances();

    TemporaryFolder folder;
    auto queue = pf::dispatch::Queue::create("events");
    Deliveries deliveries;
    std::vector<std::shared_ptr<FileEventSource>> sources;
    for (long i = 0; i < count; ++i) {
        pf::String path = folder.path("file-" + std::to_string(i));
        append(path, "");
        int error = 0;
        sources.push_back(watch(path, deliveries, static_cast<size_t>(i), queue, &error));
        ASSERT_NE(sources.back(), nullptr) << "source " << i << " of " << count << ": " << std::strerror(error);
    }
    // With an instance already open the sources may add none; with none open they may add exactly
    // one. One instance per source would give a number near count.
    EXPECT_LE(testsupport::openInotifyInstances(), std::max(instancesBefore, 1));

    // The last source lies past the instance limit, so its delivery shows that it really works and
    // was not merely created.
    for (size_t i : { size_t(0), static_cast<size_t>(count - 1) }) {
        append(folder.path("file-" + std::to_string(i)), "x");
        EXPECT_TRUE(deliveries.await(i, FileEventSource::Write) & FileEventSource::Write) << i;
    }
    EXPECT_EQ(deliveries.seen(1), 0u) << "a write reaches only the sources of its file";
}

TEST(FileEventSourceTest, TwoPathsOfOneFileShareAWatchThatEndsWithItsLastSource)
{
    TemporaryFolder folder;
    folder.write("file", "x");
    // A hard link gives one inode two names. An inotify instance keeps a single watch per inode,
    // so both sources depend on the same one.
    ASSERT_EQ(::link(folder.path("file").utf8().c_str(), folder.path("link").utf8().c_str()), 0);
    auto queue = pf::dispatch::Queue::create("events");
    Deliveries deliveries;
    auto byFile = watch(folder.path("file"), deliveries, 0, queue);
    auto byLink = watch(folder.path("link"), deliveries, 1, queue);
    ASSERT_TRUE(byFile && byLink);

    byFile->cancel();
    append(folder.path("file"), "y");
    EXPECT_TRUE(deliveries.await(1, FileEventSource::Write) & FileEventSource::Write)
        << "cancelling one path must not end the other's watch";
    EXPECT_EQ(deliveries.seen(0), 0u) << "nothing after cancel()";

    // With its last source cancelled the shared watch ends, so the next source needs a new one.
    // The write then goes through the other name to show that the watch follows the inode, not the
    // path.
    byLink->cancel();
    auto again = watch(folder.path("file"), deliveries, 2, queue);
    ASSERT_NE(again, nullptr);
    append(folder.path("link"), "z");
    EXPECT_TRUE(deliveries.await(2, FileEventSource::Write) & FileEventSource::Write)
        << "a watch made after the last one ended works";

    // The kernel reports IN_DELETE_SELF only when the inode itself goes, so both names have to be
    // removed before Delete can arrive.
    std::filesystem::remove(folder.path("file").utf8());
    std::filesystem::remove(folder.path("link").utf8());
    EXPECT_TRUE(deliveries.await(2, FileEventSource::Delete) & FileEventSource::Delete);
}
