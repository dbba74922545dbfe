#include "platform/fs/FileEventSource.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

using pf::FileEventSource;

TEST(FileEventSourceTest, EveryKernelReportHasAMeaning)
{
    struct Case {
        uint32_t kernel;
        uint32_t bits;
    };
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
