/*
 * Exercises file handles opened for writing, reading and updating: how the position moves, what is
 * refused, and what a closed handle answers. The last test closes one handle while four threads
 * write through it, then compares the file's size with the number of writes reported as
 * successful.
 */
#include "platform/fs/FileHandle.h"

#include "TemporaryFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pf;

TEST(FileHandle, AppendsAfterSeekingToTheEnd)
{
    TemporaryFolder folder;
    folder.write("log", "first\n");
    auto handle = FileHandle::forWriting(folder.path("log"));
    ASSERT_TRUE(handle);
    // "first\n" is 6 bytes and "second\n" 7, so the position goes from 6 to 13.
    EXPECT_EQ(handle->seekToEnd(), 6u);
    ASSERT_TRUE(handle->write(Data::fromBytes("second\n")));
    EXPECT_EQ(handle->offset(), 13u);
    handle->close();
    EXPECT_EQ(folder.read("log"), "first\nsecond\n");

    auto reader = FileHandle::forReading(folder.path("log"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->read(5).view(), "first");
    EXPECT_EQ(reader->readToEnd().view(), "\nsecond\n");
    EXPECT_TRUE(reader->readToEnd().isEmpty());

    auto updater = FileHandle::forUpdating(folder.path("log"));
    // Truncating leaves the position of the fresh handle at the start, so the read that follows
    // returns all three remaining bytes.
    ASSERT_TRUE(updater->truncate(3));
    EXPECT_EQ(updater->readToEnd().view(), "fir");
}

TEST(FileHandle, RefusesWhatItCannotOpenAndWorkAfterClose)
{
    TemporaryFolder folder;
    ErrorRef error;
    EXPECT_FALSE(FileHandle::forWriting(folder.path("missing"), &error)); // writing never creates
    ASSERT_TRUE(error);
    EXPECT_FALSE(FileHandle::forWriting(folder.path(), &error));
    EXPECT_FALSE(FileHandle::forReading(String(), &error));

    folder.write("f", "");
    auto handle = FileHandle::forWriting(folder.path("f"));
    handle->close();
    // A second close does nothing.
    handle->close();
    EXPECT_FALSE(handle->isOpen());
    // Cleared so that the check below proves the failed write set it, not an earlier call.
    error = nullptr;
    EXPECT_FALSE(handle->write(Data::fromBytes("x"), &error));
    EXPECT_TRUE(error);
    // A closed handle gives null data, unlike the empty data that an open handle gives at the end
    // of the file.
    EXPECT_TRUE(handle->readToEnd().isNull());
    EXPECT_EQ(handle->seekToEnd(), 0u);
}

// Writers racing a close either finish their whole write or fail; none writes through a reused descriptor.
TEST(FileHandle, CloseRacingWritersIsSafe)
{
    TemporaryFolder folder;
    folder.write("f", "");
    auto handle = FileHandle::forWriting(folder.path("f"));
    std::atomic<int> written { 0 };
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([&] {
            for (int line = 0; line < 200; ++line) {
                if (handle->write("0123456789\n", 11))
                    ++written;
            }
        });
    }
    std::thread closer([&] { handle->close(); });
    for (auto& writer : writers)
        writer.join();
    closer.join();
    // Each successful write adds exactly 11 bytes. A partial write, or a failure that still left
    // bytes behind, would break the equality however early the close came.
    EXPECT_EQ(folder.read("f").size(), static_cast<size_t>(written.load()) * 11);
}
