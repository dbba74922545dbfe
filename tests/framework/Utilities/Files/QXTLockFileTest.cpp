/*
 * Checks shared and exclusive locks on a file, between objects in one process and between two
 * processes. The flag selects an exclusive lock; tryLock answers at once while lock waits, and
 * unlocking or destroying the holder frees the file for others.
 */
#include "framework/Utilities/QXTLockFile.h"

#include "tests/support/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::TemporaryFolder;

TEST(QXTLockFileTest, ExclusiveLocksExcludeAndSharedLocksShare)
{
    TemporaryFolder folder;
    pf::String path(folder.file("lock"));
    QXTLockFile first(path), second(path), third(path);
    EXPECT_TRUE(first.tryLock(false));
    EXPECT_TRUE(second.tryLock(false)) << "two shared locks at once";
    EXPECT_FALSE(third.tryLock(true));
    EXPECT_FALSE(third.locked());
    first.unlock();
    second.unlock();
    // Possible only now that both shared holders have let go; one remaining would be enough to
    // refuse it.
    EXPECT_TRUE(third.tryLock(true));
    EXPECT_TRUE(third.lock(true)) << "locking twice answers yes";
    EXPECT_FALSE(first.tryLock(false));
    third.unlock();
    EXPECT_TRUE(first.tryLock(false));
    EXPECT_TRUE(std::filesystem::exists(folder.file("lock"))) << "the file stays";
}

TEST(QXTLockFileTest, FailuresAnswerNo)
{
    EXPECT_FALSE(QXTLockFile(pf::String("")).lock(true));
    EXPECT_FALSE(QXTLockFile(pf::String("/no/such/folder/lock")).tryLock(true));
}

TEST(QXTLockFileTest, DestructionFreesTheLock)
{
    TemporaryFolder folder;
    pf::String path(folder.file("lock"));
    {
        QXTLockFile holder(path);
        ASSERT_TRUE(holder.lock(true));
    }
    QXTLockFile next(path);
    EXPECT_TRUE(next.tryLock(true));
}

TEST(QXTLockFileTest, TwoProcessesContend)
{
    TemporaryFolder folder;
    pf::String path(folder.file("lock"));
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    // Each process creates its own lock object after the fork, so neither inherits a lock from the
    // other.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the lock for a while, then lets go.
        QXTLockFile lock(path);
        bool locked = lock.lock(true);
        char ready = locked ? 'L' : 'F';
        (void)!write(toParent[1], &ready, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.unlock();
        // Leaves at once, so that the child does not go on into the rest of the test or the test
        // runner.
        _exit(locked ? 0 : 1);
    }
    char ready = 0;
    // Blocks until the child reports, so the attempts below cannot run before the lock is taken.
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'L');
    QXTLockFile mine(path);
    EXPECT_FALSE(mine.tryLock(true)) << "held by the other process";
    EXPECT_FALSE(mine.tryLock(false));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(mine.lock(true)) << "waits until the other process unlocks";
    // The child keeps the lock for 300 ms after reporting; asking for only 50 leaves room for a
    // parent that is slow to get here.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(toParent[0]);
    close(toParent[1]);
}
