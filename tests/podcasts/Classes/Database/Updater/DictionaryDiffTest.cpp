/*
 * Drives a dictionary differ directly, then through a notifier fed by the standard user defaults,
 * and checks which callbacks come out. A Recorder turns each callback into a Call made of plain
 * strings, so expectations are ordinary lists compared with ==. The parameterized cases set one
 * dictionary as a baseline, discard what that reported and set a second one; the notifier tests
 * get the same effect by writing to the defaults. Tests that expect a report put the watched keys
 * and the callback in place before the change.
 */
#include "platform/defaults/UserDefaults.h"
#include "podcasts/Classes/Database/Updater/MTDefaultsChangeNotifier.h"
#include "podcasts/Classes/Database/Updater/MTDictionaryDiff.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// One callback call, printable so that a failure reads as the calls that were made.
struct Call {
    std::string key;
    std::string oldValue;
    std::string newValue;
    bool operator==(const Call&) const = default;
};

// Absence is spelled "none", so an added key reads as a change from "none" and a removed one as a
// change to it.
std::string text(const pf::Value& value)
{
    return value.isNone() ? "none" : value.description().utf8();
}

void PrintTo(const Call& call, std::ostream* out)
{
    *out << "(" << call.key << ", " << call.oldValue << ", " << call.newValue << ")";
}

struct Recorder {
    std::vector<Call> calls;
    // The lambda keeps a pointer to this Recorder, so the Recorder must neither move nor be
    // destroyed while calls can still arrive.
    MTDictionaryDiff::Callback callback()
    {
        return [this](const pf::String& key, const pf::Value& oldValue, const pf::Value& newValue) {
            calls.push_back({ key.utf8(), text(oldValue), text(newValue) });
        };
    }
};

struct DiffCase {
    const char* name;
    pf::Dictionary before;
    pf::Dictionary after;
    // Calls for the step from before to after alone; an empty list means that the step must stay
    // silent.
    std::vector<Call> expected;
};

void PrintTo(const DiffCase& c, std::ostream* out)
{
    *out << c.name;
}

class DictionaryDiffCases : public ::testing::TestWithParam<DiffCase> { };

TEST_P(DictionaryDiffCases, CallsEachCallbackForEveryChangedWatchedKey)
{
    const auto& c = GetParam();
    MTDictionaryDiff diff(pf::Set { pf::Value("watched") });
    Recorder first, second;
    diff.addCallback(first.callback());
    diff.addCallback(second.callback());
    diff.setDictionary(c.before);
    // The baseline can report too: for "changed" it gives (watched, none, 1). Clearing leaves just
    // the second step to compare.
    first.calls.clear();
    second.calls.clear();
    diff.setDictionary(c.after);
    EXPECT_EQ(first.calls, c.expected);
    EXPECT_EQ(second.calls, c.expected);
    // Stops the test here if no dictionary is held, because the next line dereferences it.
    ASSERT_TRUE(diff.dictionary());
    EXPECT_EQ(*diff.dictionary(), c.after);
}

// In "equalValue" the integer 1 and the floating 1.0 count as equal, so no call is expected. The
// case names become test name suffixes, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Changes, DictionaryDiffCases,
    ::testing::Values(DiffCase { "changed", { { "watched", 1 } }, { { "watched", 2 } }, { { "watched", "1", "2" } } },
        DiffCase { "unwatched", { { "other", 1 } }, { { "other", 2 } }, {} },
        DiffCase { "removed", { { "watched", 1 } }, {}, { { "watched", "1", "none" } } },
        DiffCase { "added", {}, { { "watched", "on" } }, { { "watched", "none", "on" } } },
        DiffCase { "equalValue", { { "watched", 1 } }, { { "watched", 1.0 } }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryDiff, WithoutKeysNeverCalls)
{
    MTDictionaryDiff diff;
    Recorder recorder;
    diff.addCallback(recorder.callback());
    diff.setDictionary(pf::Dictionary { { "watched", 1 } });
    diff.setDictionary(pf::Dictionary { { "watched", 2 } });
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(DictionaryDiff, FirstDictionaryComparesWithNone)
{
    MTDictionaryDiff diff(pf::Set { pf::Value("watched") });
    Recorder recorder;
    diff.addCallback(recorder.callback());
    diff.setDictionary(pf::Dictionary { { "watched", 7 } });
    EXPECT_EQ(recorder.calls, (std::vector<Call> { { "watched", "none", "7" } }));
}

class DefaultsChangeNotifierTest : public ::testing::Test {
protected:
    std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }
    // GoogleTest builds a new fixture object for each test, so every test gets its own container.
    testsupport::TemporaryContainer m_container;
};

TEST_F(DefaultsChangeNotifierTest, ReportsWatchedKeysOfTheStandardPreferences)
{
    // Written before the notifier exists, so that 1 is the old value in the first report.
    defaults()->setInteger(1, "watched");
    auto notifier = MTDefaultsChangeNotifier::create();
    EXPECT_TRUE(notifier->isRunning());
    notifier->setProperties(pf::Set { pf::Value("watched") });
    Recorder recorder;
    notifier->addCallback(recorder.callback());

    defaults()->setInteger(2, "watched");
    defaults()->setInteger(5, "unwatched");
    // Writing 2 over 2 changes nothing, so the four writes give two calls.
    defaults()->setInteger(2, "watched");
    defaults()->removeObject("watched");
    EXPECT_EQ(recorder.calls, (std::vector<Call> { { "watched", "1", "2" }, { "watched", "2", "none" } }));
}

TEST_F(DefaultsChangeNotifierTest, KeysNeverSetNeverCall)
{
    auto notifier = MTDefaultsChangeNotifier::create();
    Recorder recorder;
    notifier->addCallback(recorder.callback());
    defaults()->setInteger(3, "watched");
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DefaultsChangeNotifierTest, ChangesWhileStoppedAreNotReported)
{
    defaults()->setInteger(1, "watched");
    auto notifier = MTDefaultsChangeNotifier::create();
    notifier->setProperties(pf::Set { pf::Value("watched") });
    Recorder recorder;
    notifier->addCallback(recorder.callback());

    notifier->stop();
    notifier->stop();
    EXPECT_FALSE(notifier->isRunning());
    defaults()->setInteger(2, "watched");
    EXPECT_TRUE(recorder.calls.empty());

    // The step from 1 to 2 happened while stopped and is not made up for here.
    notifier->start();
    EXPECT_TRUE(recorder.calls.empty()) << "the fresh snapshot is the new starting point";
    // A second start takes no new snapshot: the change below is still measured from 2.
    notifier->start();
    defaults()->setInteger(3, "watched");
    EXPECT_EQ(recorder.calls, (std::vector<Call> { { "watched", "2", "3" } }));
}

TEST_F(DefaultsChangeNotifierTest, ReleasedNotifierHearsNothing)
{
    // Declared outside the block so that it outlives the notifier, whose callback points to it.
    Recorder recorder;
    {
        auto notifier = MTDefaultsChangeNotifier::create();
        notifier->setProperties(pf::Set { pf::Value("watched") });
        notifier->addCallback(recorder.callback());
    }
    defaults()->setInteger(9, "watched");
    EXPECT_TRUE(recorder.calls.empty());
}

} // namespace
