/*
 * Checks the assistant command, result and domain object classes through the registry, by name and
 * by key, as well as through their typed accessors. Requests go inwards: a command is created from
 * its class name and filled by key, with dictionaries and arrays converted to the property's type.
 * Results go outwards: objects turn into dictionaries that carry their class name, and the
 * registry can build an object from one again. The last tests run commands and look at the
 * dictionary handed to the completion. All of this relies on the classes being registered before
 * the first lookup.
 */
#include "platform/assistant/AssistantBasicPodcastAppSearch.h"
#include "platform/assistant/AssistantBasicPodcastAppSearchCompleted.h"
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/assistant/AssistantPlayPodcastCollection.h"
#include "platform/assistant/AssistantPlayPodcastStation.h"
#include "platform/assistant/AssistantPlayPodcasts.h"
#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/assistant/AssistantPodcastStation.h"
#include "platform/assistant/AssistantSetPlaybackSpeed.h"
#include "platform/assistant/AssistantSyncChangeInfo.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueCoding.h"

#include <gtest/gtest.h>

namespace {

using pf::ClassRegistry;
using pf::Dictionary;
using pf::Value;

class AssistantClassesTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because the registry is shared by the process and the tests
    // here only read from it.
    static void SetUpTestSuite() { pf::registerAssistantClasses(); }

    // Yields null both for a name the registry cannot create and for a class that is not a
    // command, so a caller that wants a clear failure asserts on the result first.
    static std::shared_ptr<pf::AssistantCommand> command(const char* className)
    {
        return std::dynamic_pointer_cast<pf::AssistantCommand>(ClassRegistry::shared().createInstance(className));
    }
};

TEST_F(AssistantClassesTest, CommandClassesAreCreatedByNameAndAdoptTheCommandProtocol)
{
    auto& registry = ClassRegistry::shared();
    auto base = registry.classNamed("AssistantCommand");
    ASSERT_TRUE(base);
    for (const char* name : { "AssistantPlayPodcasts", "AssistantPlayPodcastEpisode", "AssistantPlayPodcastCollection",
             "AssistantPlayPodcastStation", "AssistantSubscribeToPodcastCollection", "AssistantSetPlaybackSpeed",
             "AssistantIncreasePlaybackSpeed", "AssistantDecreasePlaybackSpeed", "AssistantBasicPodcastAppSearch" }) {
        SCOPED_TRACE(name);
        auto entry = registry.classNamed(name);
        ASSERT_TRUE(entry);
        // Ancestry and protocol are checked on the registry entry, separately from the C++ cast
        // inside command(), since the two descriptions of a class are kept apart and could
        // disagree.
        EXPECT_TRUE(entry->isSubclassOfClass(*base));
        EXPECT_TRUE(entry->conformsToProtocol(pf::AssistantServiceCommand::protocolName));
        auto object = command(name);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->className(), pf::String(name));
        // The property is looked up on each concrete class, so this also covers keys that are
        // inherited.
        EXPECT_TRUE(entry->propertyForKey("refId"));
    }
    // Results and domain objects are registered too, but they must not pass for something the host
    // can perform.
    for (const char* name : { "AssistantCommandSucceeded", "AssistantCommandFailed", "AssistantPodcastCollection",
             "AssistantBasicPodcastAppSearchCompleted" })
        EXPECT_FALSE(registry.classNamed(name)->conformsToProtocol(pf::AssistantServiceCommand::protocolName)) << name;
}

TEST_F(AssistantClassesTest, RequestPropertiesAreSetByKey)
{
    auto play
        = std::dynamic_pointer_cast<pf::AssistantPlayPodcastCollection>(command("AssistantPlayPodcastCollection"));
    ASSERT_TRUE(play);
    play->setValueForKey("ref-1", "refId");
    play->setValueForKey("NewestFirst", "episodePlaybackOrder");
    // The array of values has to arrive as a typed vector of strings, which the accessor below
    // returns.
    play->setValueForKey(pf::Array { "aGFzaA==" }, "hashedRouteUIDs");
    play->setValueForKey(true, "startPlaying");
    // A domain object arrives as a dictionary and becomes the property's class.
    play->setValueForKey(Dictionary { { "identifier", "x-sampcollection-podcast://device/U1" }, { "title", "News" } },
        "podcastCollection");
    EXPECT_EQ(play->refId(), pf::String("ref-1"));
    EXPECT_EQ(play->episodePlaybackOrder(), pf::String("NewestFirst"));
    EXPECT_EQ(play->hashedRouteUIDs(), (std::vector<pf::String> { "aGFzaA==" }));
    EXPECT_TRUE(play->startPlaying());
    ASSERT_TRUE(play->podcastCollection());
    // The identifier was given as text and is now a URL, so it can be taken apart: device is the
    // host and U1 the last path component.
    EXPECT_EQ(play->podcastCollection()->identifier().host(), pf::String("device"));
    EXPECT_EQ(play->podcastCollection()->identifier().lastPathComponent(), pf::String("U1"));
    // The key path starts at the command, steps into the nested object and reads its title, so the
    // object built from the dictionary answers to keys as well.
    EXPECT_EQ(pf::valueForKeyPath(Value(play), "podcastCollection.title"), Value("News"));
    // A property that was not set reads as null, not as an empty value.
    EXPECT_TRUE(play->assetInfo().isNull());

    auto speed = std::dynamic_pointer_cast<pf::AssistantSetPlaybackSpeed>(command("AssistantSetPlaybackSpeed"));
    speed->setValueForKey(1.5, "scalingFactor");
    EXPECT_EQ(speed->scalingFactor(), 1.5);
    auto search
        = std::dynamic_pointer_cast<pf::AssistantBasicPodcastAppSearch>(command("AssistantBasicPodcastAppSearch"));
    search->setValueForKey(3, "maxResults");
    search->setValueForKey(false, "acceptPodcastStations");
    EXPECT_EQ(search->maxResults(), 3);
    // Read back by key to show that a stored false comes out as a boolean value and is not
    // mistaken for something unset.
    EXPECT_EQ(search->valueForKey("acceptPodcastStations"), Value(false));
}

TEST_F(AssistantClassesTest, RequestPropertiesRefuseValuesThatDoNotFit)
{
    auto station = std::dynamic_pointer_cast<pf::AssistantPlayPodcastStation>(command("AssistantPlayPodcastStation"));
    // Returns the name of the exception raised, or "none" if the value was accepted, so a wrongly
    // accepted value shows up as a plain mismatch in the comparison.
    auto attempt = [&](const Value& value, const char* key) -> pf::String {
        try {
            station->setValueForKey(value, key);
        } catch (const pf::Exception& exception) {
            return exception.name();
        }
        return "none";
    };
    // A collection is no station, even as a dictionary naming its class.
    EXPECT_EQ(attempt(Dictionary { { "class", "AssistantPodcastCollection" } }, "station"),
        pf::String(pf::InvalidArgumentException));
    // The same refusal for a ready-made object: its class is checked, not just the class named in
    // a dictionary.
    EXPECT_EQ(attempt(std::make_shared<pf::AssistantPodcastCollection>(), "station"),
        pf::String(pf::InvalidArgumentException));
    // The dictionary itself would fit, but a number cannot become the identifier's URL, and that
    // inner failure has to surface from the outer set.
    EXPECT_EQ(attempt(Dictionary { { "identifier", 5 } }, "station"), pf::String(pf::InvalidArgumentException));
    // This key belongs to a different command, so the complaint is about the key and not about the
    // value.
    EXPECT_EQ(attempt("x", "podcastCollection"), pf::String(pf::UndefinedKeyException));
    // One element of the wrong type refuses the whole array, even though the first element would
    // fit.
    EXPECT_EQ(attempt(pf::Array { "a", 1 }, "hashedRouteUIDs"), pf::String(pf::InvalidArgumentException));
    // After all the refused attempts both properties are still as they were at creation, so a
    // failed set leaves nothing half done.
    EXPECT_EQ(station->station(), nullptr);
    EXPECT_TRUE(station->hashedRouteUIDs().empty());
}

TEST_F(AssistantClassesTest, ResultDictionaries)
{
    // Holds a label for the failure message, the object to convert and the exact dictionary it
    // should give.
    struct Case {
        const char* what;
        std::shared_ptr<pf::AssistantObject> result;
        Dictionary expected;
    };
    // Whole dictionaries are compared, so a stray key fails the case: a plain failure carries no
    // errorCode or reason, and a failure with one of them does not mention the other. The empty
    // library code is written out as 1503 to pin the number that leaves the program.
    const Case cases[] = {
        { "succeeded", pf::AssistantCommandSucceeded::commandSucceeded(),
            { { "class", "AssistantCommandSucceeded" } } },
        { "plain failure", pf::AssistantCommandFailed::commandFailed(), { { "class", "AssistantCommandFailed" } } },
        { "failure with a code",
            pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantEmptyLibraryErrorCode),
            { { "class", "AssistantCommandFailed" }, { "errorCode", 1503 } } },
        // -1 is a code like any other here; reading it as a plain failure is the caller's business.
        { "failure with code -1", pf::AssistantCommandFailed::commandFailedWithErrorCode(-1),
            { { "class", "AssistantCommandFailed" }, { "errorCode", -1 } } },
        { "failure with a reason", pf::AssistantCommandFailed::commandFailedWithReason("Remlink error code 7"),
            { { "class", "AssistantCommandFailed" }, { "reason", "Remlink error code 7" } } },
    };
    for (auto& testCase : cases)
        EXPECT_EQ(testCase.result->dictionary(), testCase.expected) << testCase.what;

    // A round trip: the class entry in the dictionary tells the registry what to create, and the
    // code is restored from the remaining entry. The reason was left out on the way, so it comes
    // back as null.
    auto failed = pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantUnsubscribablePodcastErrorCode);
    auto copy = std::dynamic_pointer_cast<pf::AssistantCommandFailed>(
        ClassRegistry::shared().objectFromDictionary(failed->dictionary()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->errorCode(), pf::AssistantUnsubscribablePodcastErrorCode);
    EXPECT_TRUE(copy->reason().isNull());
}

TEST_F(AssistantClassesTest, SearchResultHoldsOnlyTheListsAskedFor)
{
    auto show = std::make_shared<pf::AssistantPodcastCollection>();
    show->setIdentifier(pf::URL::fromString("x-sampcollection-podcast://device/U1"));
    show->setTitle("Daily News");
    auto result = pf::AssistantBasicPodcastAppSearchCompleted::create();
    // Only the collections are set, so the expected dictionary has no podcastStations key. The
    // nested object is written out as a dictionary with its own class entry, and its URL goes back
    // to text.
    result->setPodcastCollections(pf::AssistantBasicPodcastAppSearchCompleted::DomainObjects { show });
    EXPECT_EQ(result->dictionary(),
        (Dictionary { { "class", "AssistantBasicPodcastAppSearchCompleted" },
            { "podcastCollections",
                pf::Array { Dictionary { { "class", "AssistantPodcastCollection" },
                    { "identifier", "x-sampcollection-podcast://device/U1" }, { "title", "Daily News" } } } } }));

    // Asked for and empty is not the same as not asked for.
    result->setPodcastStations(pf::AssistantBasicPodcastAppSearchCompleted::DomainObjects {});
    // An empty list must be written as an empty array, so that a reader can tell a search without
    // matches from a search that was not made.
    EXPECT_EQ(result->dictionary()["podcastStations"], Value(pf::Array {}));
}

TEST_F(AssistantClassesTest, DomainObjectsWithoutTitleAndChangeInfo)
{
    // No title is given, and the expected dictionary leaves the key out instead of holding an
    // empty string or a null.
    auto station = std::make_shared<pf::AssistantPodcastStation>();
    station->setIdentifier(pf::URL::fromString("x-sampcollection-podcaststation://device/S9"));
    auto change = std::make_shared<pf::AssistantSyncChangeInfo>();
    change->setPostAnchor("4");
    change->setIsDelete(true);
    change->setObject(station);
    EXPECT_EQ(change->dictionary(),
        (Dictionary { { "class", "AssistantSyncChangeInfo" }, { "postAnchor", "4" }, { "isDelete", true },
            { "object",
                Dictionary { { "class", "AssistantPodcastStation" },
                    { "identifier", "x-sampcollection-podcaststation://device/S9" } } } }));
    // A fresh object still writes isDelete as false, while the unset anchor and object are
    // omitted: a plain boolean has no unset state to leave out.
    EXPECT_EQ(std::make_shared<pf::AssistantSyncChangeInfo>()->dictionary(),
        (Dictionary { { "class", "AssistantSyncChangeInfo" }, { "isDelete", false } }));
}

TEST_F(AssistantClassesTest, UnhandledCommandAnswersOnceWithAFailure)
{
    auto play = command("AssistantPlayPodcasts");
    // Answers are collected in a list rather than a single variable, so a second call of the
    // completion would be counted and fail the test.
    std::vector<Dictionary> answers;
    play->performWithCompletion([&](Dictionary answer) { answers.push_back(std::move(answer)); },
        std::make_shared<pf::AssistantServiceHelper>());
    // The size is checked straight after the call, without running any queue, so the answer has to
    // arrive before the call returns. The assertion also guards the indexing below.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["class"], Value("AssistantCommandFailed"));
    // Only the type of the reason is fixed; its wording is free to change.
    EXPECT_TRUE(answers[0]["reason"].isString());
}

TEST_F(AssistantClassesTest, HandlerSubclassOverridesEitherPerform)
{
    // The host always calls the operation with the helper; a handler that implements only the short one is reached.
    struct Handler : pf::AssistantPlayPodcasts {
        // Overrides the form without a helper. In C++ this declaration also hides the inherited
        // two-argument form from calls made on a Handler directly.
        void performWithCompletion(Completion completion) override
        {
            completion(pf::AssistantCommandSucceeded::commandSucceeded()->dictionary());
        }
    };
    Handler handler;
    // Calling through the protocol type makes the two-argument form visible again and follows the
    // host's route: that form is called, and its inherited implementation passes the completion on
    // to the override.
    pf::AssistantServiceCommand& asCommand = handler;
    Dictionary answer;
    // The helper may be null here because the handler reached by this call takes only the
    // completion.
    asCommand.performWithCompletion([&](Dictionary result) { answer = std::move(result); }, nullptr);
    EXPECT_EQ(answer["class"], Value("AssistantCommandSucceeded"));
}

} // namespace
