/*
 * Checks how observers hear about keyed changes on a Track. The suite registers Track once in the
 * shared ClassRegistry; a write through the registry's setValueForKey announces itself, while
 * setEditing brackets its own store with willChangeValueForKey and didChangeValueForKey. Recorder
 * keeps what it is told as Notices, which the tests compare with expected change dictionaries. The
 * fixture gives each test a new Track and Recorder, so observations do not carry over.
 */
#include "platform/runtime/KeyValueObserving.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"

#include <gtest/gtest.h>
#include <thread>

using namespace pf;

namespace {

class Track : public Object {
public:
    const String& title() const { return m_title; }
    // A plain setter: calling it directly tells observers nothing. The notice comes from writing
    // "title" through the registry.
    void setTitle(const String& title) { m_title = title; }
    // A change announced by hand, as an editing flag is.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing)
    {
        // This must precede the store, while the old value can still be read; the matching
        // didChangeValueForKey must follow it, so that the new value is in place.
        willChangeValueForKey(*this, "editing");
        m_editing = editing;
        didChangeValueForKey(*this, "editing");
    }

private:
    String m_title { "first" };
    bool m_editing { false };
};

void describeTrack(ClassBuilder<Track>& builder)
{
    builder.property("title", &Track::title, &Track::setTitle).readonlyProperty("editing", &Track::isEditing);
}

struct Notice {
    String keyPath;
    Dictionary change;
    void* context;
};

class Recorder : public KeyValueObserver {
public:
    void observeValueForKeyPath(const String& keyPath, Object&, const Dictionary& change, void* context) override
    {
        // The key path and change arrive as references that need not outlive the call, so copies
        // are stored.
        notices.push_back({ keyPath, change, context });
    }
    std::vector<Notice> notices;
};

class KeyValueObserving : public ::testing::Test {
protected:
    // Done once for the suite because the shared registry outlives the single tests. It is what
    // lets "title" and "editing" be reached by key.
    static void SetUpTestSuite() { ClassRegistry::shared().registerClass<Track>("ObservedTrack", "", &describeTrack); }
    std::shared_ptr<Track> track = std::make_shared<Track>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Used for their addresses alone, to tell one observation's context from another's.
int contextA, contextB;

} // namespace

TEST_F(KeyValueObserving, OldNewInitialAndPriorNotices)
{
    addObserver(*track, recorder, "title",
        KeyValueObservingOptionNew | KeyValueObservingOptionOld | KeyValueObservingOptionInitial
            | KeyValueObservingOptionPrior,
        &contextA);
    // The Initial option delivers inside addObserver, before any change, with the current value as
    // new and no old value.
    ASSERT_EQ(recorder->notices.size(), 1u);
    EXPECT_EQ(
        recorder->notices[0].change, (Dictionary { { KeyValueChangeKindKey, 1 }, { KeyValueChangeNewKey, "first" } }));
    EXPECT_EQ(recorder->notices[0].context, &contextA);

    ClassRegistry::shared().setValueForKey(*track, Value("second"), "title");
    ASSERT_EQ(recorder->notices.size(), 3u);
    // One write produces two further notices: the prior one is flagged and has the old value only,
    // since the new one is not stored yet, and the later one carries both.
    EXPECT_EQ(recorder->notices[1].change,
        (Dictionary { { KeyValueChangeKindKey, 1 }, { KeyValueChangeNotificationIsPriorKey, true },
            { KeyValueChangeOldKey, "first" } }));
    EXPECT_EQ(recorder->notices[2].change,
        (Dictionary {
            { KeyValueChangeKindKey, 1 }, { KeyValueChangeNewKey, "second" }, { KeyValueChangeOldKey, "first" } }));
    EXPECT_EQ(recorder->notices[2].keyPath, String("title"));
}

TEST_F(KeyValueObserving, ManualAnnouncementsNestAsOneChange)
{
    addObserver(*track, recorder, "editing", KeyValueObservingOptionNew | KeyValueObservingOptionOld);
    // Opens an outer change around the pair inside setEditing. The inner didChangeValueForKey
    // closes just the inner level, so nothing is delivered until the outer one closes; the old
    // value dates from before the outer opening, giving false to true in a single notice.
    willChangeValueForKey(*track, "editing");
    track->setEditing(true);
    EXPECT_TRUE(recorder->notices.empty());
    didChangeValueForKey(*track, "editing");
    ASSERT_EQ(recorder->notices.size(), 1u);
    EXPECT_EQ(recorder->notices[0].change[KeyValueChangeOldKey], Value(false));
    EXPECT_EQ(recorder->notices[0].change[KeyValueChangeNewKey], Value(true));
    // An unobserved key announces nothing.
    willChangeValueForKey(*track, "title");
    didChangeValueForKey(*track, "title");
    EXPECT_EQ(recorder->notices.size(), 1u);
}

TEST_F(KeyValueObserving, RemovalMatchesTheLatestAndANeverAddedOneIsHarmless)
{
    EXPECT_FALSE(removeObserver(*track, recorder.get(), "title"));
    EXPECT_FALSE(removeObserver(Track(), recorder.get(), "title", &contextA));
    addObserver(*track, recorder, "title", KeyValueObservingOptionNew, &contextA);
    addObserver(*track, recorder, "title", KeyValueObservingOptionNew, &contextB);
    EXPECT_FALSE(removeObserver(*track, recorder.get(), "title", &contextB + 1));
    // Naming a context removes the observation made with it, although the one with contextB was
    // added later.
    EXPECT_TRUE(removeObserver(*track, recorder.get(), "title", &contextA));
    track->setTitle("x");
    ClassRegistry::shared().setValueForKey(*track, Value("y"), "title");
    // setTitle("x") was silent and contextA is gone, so the write of "y" leaves exactly one
    // notice, for contextB.
    ASSERT_EQ(recorder->notices.size(), 1u);
    EXPECT_EQ(recorder->notices[0].context, &contextB);
    // Without a context the remaining observation matches; the repeated call then finds nothing
    // and answers false.
    EXPECT_TRUE(removeObserver(*track, recorder.get(), "title"));
    EXPECT_FALSE(removeObserver(*track, recorder.get(), "title"));
}

TEST_F(KeyValueObserving, AnObserverThatIsGoneIsSkippedAndObservationsEndWithTheObject)
{
    addObserver(*track, recorder, "title", KeyValueObservingOptionNew);
    // Gives up the test's reference to the observer while the observation is still registered; the
    // next write must cope with that.
    recorder.reset();
    ClassRegistry::shared().setValueForKey(*track, Value("nobody hears"), "title");

    auto listener = std::make_shared<Recorder>();
    {
        auto shortLived = std::make_shared<Track>();
        addObserver(*shortLived, listener, "title", KeyValueObservingOptionNew);
    }
    EXPECT_TRUE(listener->notices.empty());
    // A count of one shows that no record left over from the destroyed Track still holds the
    // listener.
    EXPECT_EQ(listener.use_count(), 1);
}

TEST_F(KeyValueObserving, AnObserverMayRemoveItselfWhileBeingTold)
{
    class OneShot : public KeyValueObserver {
    public:
        void observeValueForKeyPath(const String& keyPath, Object& object, const Dictionary&, void*) override
        {
            ++calls;
            // Changes the observations during delivery, so the code that is telling observers must
            // tolerate an entry vanishing. The second write then finds no observer, and calls
            // stays at 1.
            removeObserver(object, this, keyPath);
        }
        int calls { 0 };
    };
    auto once = std::make_shared<OneShot>();
    addObserver(*track, once, "title", 0);
    ClassRegistry::shared().setValueForKey(*track, Value("a"), "title");
    ClassRegistry::shared().setValueForKey(*track, Value("b"), "title");
    EXPECT_EQ(once->calls, 1);
}

TEST_F(KeyValueObserving, KeyPathsAreToldWhenTheirFirstKeyChanges)
{
    // The observation hangs on "title", the first key, but the notice reports the whole path it
    // was added with.
    addObserver(*track, recorder, "title.length", KeyValueObservingOptionNew);
    ClassRegistry::shared().setValueForKey(*track, Value("z"), "title");
    ASSERT_EQ(recorder->notices.size(), 1u);
    EXPECT_EQ(recorder->notices[0].keyPath, String("title.length"));
    // A string has no keys: the value reads as the null marker.
    EXPECT_EQ(recorder->notices[0].change[KeyValueChangeNewKey], Value::null());
}

TEST_F(KeyValueObserving, ChangesOnSeveralThreads)
{
    class Counter : public KeyValueObserver {
    public:
        void observeValueForKeyPath(const String&, Object&, const Dictionary&, void*) override { ++count; }
        // Atomic because notices arrive on whichever thread announces the change.
        std::atomic<int> count { 0 };
    };
    auto counter = std::make_shared<Counter>();
    addObserver(*track, counter, "editing", KeyValueObservingOptionNew | KeyValueObservingOptionOld);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, counter] {
            for (int i = 0; i < 100; ++i) {
                // Nesting has to be tracked per thread. If the threads shared one depth,
                // overlapping pairs would merge into a single change and the total would fall
                // short of 4 × 100 = 400.
                willChangeValueForKey(*track, "editing");
                didChangeValueForKey(*track, "editing");
                auto extra = std::make_shared<Recorder>();
                // Adds and removes observations on the same Track while other threads are
                // announcing, so the records are modified and read at once.
                addObserver(*track, extra, "title", 0);
                removeObserver(*track, extra.get(), "title");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter->count, 400);
}
