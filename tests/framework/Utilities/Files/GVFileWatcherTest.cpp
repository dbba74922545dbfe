/*
 * Checks a file watcher against real changes in a temporary folder. Each test registers a path
 * with a queue and a block, changes the file, then waits until the expected code reaches its
 * Changes object, since blocks run on the queue and not in the test's own flow. A wait takes the
 * collected codes away, so every change is followed by its own wait. Entries go back through
 * removeWatcher, and groupCount shows whether a path is still being watched.
 */
#include "framework/Utilities/GVFileWatcher.h"

#include "platform/foundation/Exception.h"
#include "tests/support/InotifyLimits.h"
#include "tests/support/TemporaryFolder.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::TemporaryFolder;

namespace {

// Used up only when a code fails to arrive; a successful wait ends as soon as the code is there.
constexpr auto patience = std::chrono::seconds(10);

// Collects the codes delivered to one registration.
class Changes {
public:
    // The block holds a bare pointer to this object, so the object must outlive the registration
    // that uses it.
    GVFileWatcherBlock block()
    {
        return [this](int32_t change) {
            std::lock_guard lock(m_mutex);
            m_codes.push_back(change);
            m_changed.notify_all();
        };
    }
    // Waits until the code has arrived; answers the codes seen so far.
    std::vector<int32_t> awaitCode(int32_t code)
    {
        // A code that arrived before the call counts too. On a timeout the codes gathered so far
        // are returned, which is why callers still test the answer with has().
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(
            lock, patience, [&] { return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end(); });
        auto codes = m_codes;
        // Codes already handed out must not satisfy the next wait for the same code.
        m_codes.clear();
        return codes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int32_t> m_codes;
};

bool has(const std::vector<int32_t>& codes, int32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

TEST(GVFileWatcherTest, DeliversItsFourChangeCodes)
{
    TemporaryFolder folder;
    auto watcher = std::make_shared<GVFileWatcher>();
    auto queue = pf::dispatch::OperationQueue::create("changes");
    Changes changes;
    // The file may be missing at registration but its folder may not. A subfolder is used so that
    // the test can delete it later while the temporary folder stays.
    std::filesystem::create_directory(folder.file("sub"));
    auto path = folder.file("sub/watched");
    auto entry = watcher->watchFileAtPath(pf::String(path), queue, changes.block());
    ASSERT_NE(entry, nullptr) << "a missing file is watched through its folder";

    folder.write("sub/watched", "one");
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeAppeared), GVFileWatcherChangeAppeared));

    folder.write("sub/watched", " two", true);
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));

    // The rename puts a different file at the path in one step, so the path is never empty and no
    // removal is due. The watcher must then follow the new file, which the removal below confirms.
    folder.write("sub/other", "replacement");
    std::rename(folder.file("sub/other").c_str(), path.c_str());
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified))
        << "a file moved onto the path is a modification";

    std::filesystem::remove(path);
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeRemoved), GVFileWatcherChangeRemoved));

    // Removal does not end a registration: the same entry reports the file when it comes back.
    folder.write("sub/watched", "again");
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeAppeared), GVFileWatcherChangeAppeared));
    std::filesystem::remove(path);
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeRemoved), GVFileWatcherChangeRemoved));

    // Only an empty folder can be removed this way, so the file had to go first.
    std::filesystem::remove(folder.file("sub"));
    EXPECT_TRUE(has(changes.awaitCode(GVFileWatcherChangeInvalidated), GVFileWatcherChangeInvalidated))
        << "losing the folder of a missing file ends the registration";
    // The registration has already let go of its block, but the entry may still be handed back and
    // leaves no group behind.
    EXPECT_EQ(entry->block(), nullptr);
    watcher->removeWatcher(entry);
    EXPECT_EQ(watcher->groupCount(), 0u);
}

TEST(GVFileWatcherTest, RegistrationsOnOnePathShareAGroup)
{
    TemporaryFolder folder;
    folder.write("file", "x");
    auto watcher = std::make_shared<GVFileWatcher>();
    auto queue = pf::dispatch::OperationQueue::create("changes");
    Changes first, second;
    auto a = watcher->watchFileAtPath(pf::String(folder.file("file")), queue, first.block());
    auto b = watcher->watchFileAtPath(pf::String(folder.file("file")), queue, second.block());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(watcher->groupCount(), 1u);
    // The group must survive until its last entry goes, and the remaining entry must keep
    // receiving codes.
    watcher->removeWatcher(a);
    EXPECT_EQ(watcher->groupCount(), 1u);
    folder.write("file", "y", true);
    EXPECT_TRUE(has(second.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));
    watcher->removeWatcher(b);
    EXPECT_EQ(watcher->groupCount(), 0u);
    // A null entry is accepted and does nothing.
    watcher->removeWatcher(nullptr);
}

TEST(GVFileWatcherTest, PathInAMissingFolderIsRefused)
{
    auto watcher = std::make_shared<GVFileWatcher>();
    auto queue = pf::dispatch::OperationQueue::create("changes");
    EXPECT_EQ(watcher->watchFileAtPath(pf::String("/no/such/folder/file"), queue, [](int32_t) {}), nullptr);
    EXPECT_EQ(watcher->groupCount(), 0u);
    // A missing folder is an ordinary failure answered with null, whereas a null queue raises an
    // exception.
    EXPECT_THROW(watcher->watchFileAtPath(pf::String("/tmp/x"), nullptr, [](int32_t) {}), pf::Exception);
}

TEST(GVFileWatcherTest, WatchesMorePathsThanTheUserMayOpenInstances)
{
    std::string whyNot;
    // Zero means that the test cannot run here, with the reason left in whyNot.
    long count = testsupport::countPastTheInstanceLimit(whyNot);
    if (!count)
        GTEST_SKIP() << whyNot;
    TemporaryFolder folder;
    // One watcher has to serve more paths than the user may open inotify instances, so it cannot
    // spend an instance on each path.
    auto watcher = std::make_shared<GVFileWatcher>();
    auto queue = pf::dispatch::OperationQueue::create("changes");
    Changes first, last;
    std::vector<std::shared_ptr<GVFileWatcherEntry>> entries;
    for (long i = 0; i < count; ++i) {
        std::string name = "file-" + std::to_string(i);
        folder.write(name, "x");
        // Only the first and last registrations are observed; those between just take up room.
        auto block = i == 0 ? first.block() : i == count - 1 ? last.block() : [](int32_t) {};
        entries.push_back(watcher->watchFileAtPath(pf::String(folder.file(name)), queue, block));
        ASSERT_NE(entries.back(), nullptr) << "registration " << i + 1 << " of " << count;
    }
    EXPECT_EQ(watcher->groupCount(), static_cast<uint64_t>(count));
    folder.write("file-" + std::to_string(count - 1), "y", true);
    EXPECT_TRUE(has(last.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));
    folder.write("file-0", "y", true);
    EXPECT_TRUE(has(first.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));
    for (auto& entry : entries)
        watcher->removeWatcher(entry);
    EXPECT_EQ(watcher->groupCount(), 0u);
}

TEST(GVFileWatcherTest, RemovingOnePathOfAFileKeepsTheOtherWatched)
{
    TemporaryFolder folder;
    folder.write("file", "x");
    // A hard link gives one file two names. Within an instance, inotify has one watch for each
    // file, not for each name, so both groups can depend on the same watch.
    ASSERT_EQ(::link(folder.file("file").c_str(), folder.file("link").c_str()), 0);
    auto watcher = std::make_shared<GVFileWatcher>();
    auto queue = pf::dispatch::OperationQueue::create("changes");
    Changes byFile, byLink;
    auto fileEntry = watcher->watchFileAtPath(pf::String(folder.file("file")), queue, byFile.block());
    auto linkEntry = watcher->watchFileAtPath(pf::String(folder.file("link")), queue, byLink.block());
    ASSERT_TRUE(fileEntry && linkEntry);
    EXPECT_EQ(watcher->groupCount(), 2u) << "two paths, two groups, one file";

    watcher->removeWatcher(linkEntry);
    // The write goes through the name that is no longer watched; the change must still reach the
    // entry for the other name.
    folder.write("link", "y", true);
    EXPECT_TRUE(has(byFile.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));
    watcher->removeWatcher(fileEntry);

    // And the other way round, through a fresh pair.
    fileEntry = watcher->watchFileAtPath(pf::String(folder.file("file")), queue, byFile.block());
    linkEntry = watcher->watchFileAtPath(pf::String(folder.file("link")), queue, byLink.block());
    ASSERT_TRUE(fileEntry && linkEntry);
    // This time the entry registered first goes first, so keeping the watch must not depend on
    // which group created it.
    watcher->removeWatcher(fileEntry);
    folder.write("file", "z", true);
    EXPECT_TRUE(has(byLink.awaitCode(GVFileWatcherChangeModified), GVFileWatcherChangeModified));
    watcher->removeWatcher(linkEntry);
}
