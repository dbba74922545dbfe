/*
 * Checks the route of system log messages, which are keyed records sent through an opened client,
 * and the file that both they and ordinary log calls reach when VOXLET_LOG_FILE is set. Sent
 * messages stay in shared state that resetSharedInstances discards. The same reset follows each
 * change of the variable, first to bring the file into use and then to close it before it is read.
 */
#include "platform/log/SystemLog.h"

#include "platform/dispatch/Testing.h"
#include "platform/log/Log.h"
#include "platform/log/LogCapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using pf::String;
using pf::SystemLog;
using pf::SystemLogMessage;

namespace {

SystemLogMessage message(const char* text, const char* level)
{
    SystemLogMessage message;
    message.set("Message", text);
    message.set("Level", level);
    return message;
}

} // namespace

TEST(SystemLogTest, RecordsEveryMessageItReceives)
{
    SystemLog::clearSentMessages();
    auto client = SystemLog::open("voxlet-tests", "GVLogger", SystemLog::ConnectNow);
    EXPECT_TRUE(client->isConnected());
    pf::testing::LogCapture capture;
    EXPECT_TRUE(client->send(message("(1f) hello\n", "4")));
    client->close();
    // A closed client returns false and leaves no record, so one message is counted below.
    EXPECT_FALSE(client->send(message("after close", "4")));

    auto sent = SystemLog::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ident, String("voxlet-tests"));
    EXPECT_EQ(sent[0].facility, String("GVLogger"));
    EXPECT_EQ(sent[0].message, (pf::Dictionary { { "Message", "(1f) hello\n" }, { "Level", "4" } }));
    // The unified-log capture is not where system log messages go.
    EXPECT_TRUE(capture.entries().empty());

    pf::testing::resetSharedInstances();
    EXPECT_TRUE(SystemLog::sentMessages().empty());
}

TEST(LogFileSinkTest, WritesToTheFileNamedByTheEnvironment)
{
    // The process id keeps parallel runs from sharing a file, and the removal clears any leftover
    // under the same name.
    auto path = std::filesystem::temp_directory_path() / ("voxlet-log-" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(path);
    setenv("VOXLET_LOG_FILE", path.c_str(), 1);
    pf::testing::resetSharedInstances();

    pf::Log("com.example.app", "Files").log("saved %@ in %d ms", pf::Private(String("My Show")), 12);
    pf::Log("com.example.app", "Files").info("not enabled");
    SystemLog::open("voxlet-tests", "GVLogger")->send(message("(2a) line\n", "3"));

    unsetenv("VOXLET_LOG_FILE");
    pf::testing::resetSharedInstances(); // closes the file
    std::ifstream file(path);
    std::stringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();
    std::filesystem::remove(path);

    EXPECT_NE(text.find("[com.example.app:Files] Default: saved <private> in 12 ms\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not enabled"), std::string::npos);
    EXPECT_EQ(text.find("My Show"), std::string::npos);
    // The level given as "3" is written by its name, Error, and the line ends in the newline the
    // message brought itself.
    EXPECT_NE(text.find("[voxlet-tests:GVLogger] Error: (2a) line\n"), std::string::npos) << text;
}
