/*
 * Covers four small services: unique identifiers, index paths, process facts and per-thread
 * storage. The first two are values, checked by building, printing and comparing them. The process
 * object is shared and the environment belongs to the whole process, so that test sets, reads and
 * then clears what it changes. The thread test fills one dictionary on the main thread and another
 * on a short-lived thread, then checks that neither sees the other's entries and that the second
 * is released with its thread.
 */
#include "platform/foundation/Exception.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/ThreadDictionary.h"
#include "platform/foundation/UUID.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace pf;

TEST(UUID, RandomVersion4AndParsing)
{
    // The set relies on the ordering of UUID; 100 entries at the end mean no two of the generated
    // values were equal.
    std::set<UUID> seen;
    for (int i = 0; i < 100; ++i) {
        UUID uuid = UUID::create();
        String text = uuid.string();
        ASSERT_EQ(text.length(), 36u);
        // Groups of 8 and 4 digits with their dashes put the version digit at index 14, and the
        // variant digit follows five places later at 19, where it must be 8, 9, A or B.
        EXPECT_EQ(text.characterAt(14), u'4');
        EXPECT_NE(String("89AB").find(String::fromCodePoint(text.characterAt(19))), NotFoundRange);
        EXPECT_EQ(text, text.uppercase());
        EXPECT_EQ(UUID::fromString(text), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);

    auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    // Lowercase input is accepted, but the text form comes out in uppercase.
    EXPECT_EQ(parsed->string(), String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // In order: empty, no dashes, one digit short, a letter that is not hexadecimal, and a '+'
    // where a dash belongs.
    for (const char* bad : { "", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F" })
        EXPECT_FALSE(UUID::fromString(bad)) << bad;
}

TEST(IndexPath, SectionItemAndOrder)
{
    // The arguments are item first, then section, but the path stores the section first, hence {1,
    // 3} below.
    IndexPath path = IndexPath::forItem(3, 1);
    EXPECT_EQ(path.section(), 1u);
    EXPECT_EQ(path.item(), 3u);
    EXPECT_EQ(path.description(), String("{1, 3}"));
    // The section decides before the item: {1, 3} comes before {2, 0} although 3 is greater than
    // 0.
    EXPECT_EQ(path.compare(IndexPath::forItem(0, 2)), OrderedAscending);
    EXPECT_EQ(path.compare(IndexPath { 1, 3 }), OrderedSame);
    EXPECT_EQ(IndexPath { 1 }.compare(path), OrderedAscending); // a prefix orders first
    EXPECT_EQ(path.appending(7).removingLastIndex(), path);
    // A path with a single index has a section but no item, so asking for it throws.
    EXPECT_THROW(IndexPath { 1 }.item(), Exception);
    EXPECT_THROW(path.indexAt(2), Exception);
}

TEST(ProcessInfo, Facts)
{
    auto& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.processIdentifier(), getpid());
    // Expects the name of the test executable, so renaming that target breaks this line.
    EXPECT_EQ(info.processName(), String("platform_foundation_tests"));
    info.setProcessName("Podcasts");
    EXPECT_EQ(info.processName(), String("Podcasts"));
    info.setProcessName(String());
    EXPECT_GE(info.processorCount(), 1u);
    EXPECT_GE(info.processorCount(), info.activeProcessorCount());
    EXPECT_GT(info.physicalMemory(), 1u << 20);

    // The value holds a two-byte UTF-8 character, which shows that both environment getters decode
    // the bytes and do not take them one by one.
    setenv("VOXLET_FOUNDATION_PROBE", "value \xC3\xA9", 1);
    EXPECT_EQ(info.environmentValue("VOXLET_FOUNDATION_PROBE"), String("value \xC3\xA9"));
    EXPECT_EQ(info.environment()["VOXLET_FOUNDATION_PROBE"], Value("value \xC3\xA9"));
    unsetenv("VOXLET_FOUNDATION_PROBE");
    EXPECT_TRUE(info.environmentValue("VOXLET_FOUNDATION_PROBE").isNull());
    // Two calls on the same object must differ, so the result may not be cached.
    EXPECT_NE(info.globallyUniqueString(), info.globallyUniqueString());
}

namespace {
// A plain struct with no base class, which shows that setObject accepts ordinary types.
struct Formatter {
    int uses { 0 };
};
} // namespace

TEST(ThreadDictionary, PerThreadAndTyped)
{
    auto& mine = threadDictionary();
    mine.setValue("count", 3);
    auto formatter = std::make_shared<Formatter>();
    mine.setObject("formatter", formatter);
    EXPECT_EQ(mine.object<Formatter>("formatter"), formatter);
    EXPECT_EQ(mine.object<int>("formatter"), nullptr); // another type is not handed out as this one

    // A weak pointer can watch the other thread's object without keeping it alive.
    std::weak_ptr<Formatter> otherThreadsFormatter;
    bool otherSawNothing = false;
    // Joined at once, so the captured locals outlive the thread and its writes are visible to the
    // checks that follow.
    std::thread([&] {
        auto& theirs = threadDictionary();
        otherSawNothing = theirs.value("count").isNone() && !theirs.object<Formatter>("formatter");
        // This local reference ends with the lambda, leaving the thread's dictionary as the last
        // owner.
        auto own = std::make_shared<Formatter>();
        theirs.setObject("formatter", own);
        otherThreadsFormatter = own;
    }).join();
    EXPECT_TRUE(otherSawNothing);
    EXPECT_TRUE(otherThreadsFormatter.expired()); // released when its thread ended
    EXPECT_EQ(mine.object<Formatter>("formatter"), formatter);
    EXPECT_EQ(mine.value("count"), Value(3));
    // The main thread's dictionary outlives this test, so its entries are removed for the sake of
    // later ones.
    mine.removeAll();
    EXPECT_FALSE(mine.contains("count"));
}
