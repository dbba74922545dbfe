/*
 * Tests a helper that stands for a list of plug-ins and forwards each request to the helpers they
 * make. Requests combine in different ways: metadata stops at the first answer, setters reach
 * every helper, an acknowledgement stops at the first refusal, and a view controller request
 * passes along a chain until one helper supplies a controller or ends it with an error. The fakes
 * write to a common call log, so the tests check who was asked as well as the result.
 */
#include "FakePlugins.h"
#include "framework/Kestrun/Core/KRAggregationPlugin.h"
#include "framework/Kestrun/Core/KRAggregationhelper.h"
#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using krtest::FakePlugin;
using krtest::HelperScript;
using krtest::NamedObject;

struct Answer {
    bool called { false };
    bool onMainThread { false };
    std::string viewController;
    int64_t errorCode { 0 };
};

// Makes failed expectations readable, for example "vc 'B' error 0".
std::ostream& operator<<(std::ostream& out, const Answer& answer)
{
    return out << (answer.called ? "" : "not called ") << "vc '" << answer.viewController << "' error "
               << answer.errorCode;
}

// One row of the chain test: the helpers in the order they are asked, the final result, and the
// names of those that should have been asked.
struct ChainCase {
    const char* name;
    std::vector<HelperScript> helpers;
    std::string expectedController;
    int64_t expectedError;
    std::vector<std::string> expectedAsked;
};

// Uses one name for both the helper and its controller, so the result tells which helper supplied
// it.
HelperScript controller(const char* name, bool global = false)
{
    HelperScript script;
    script.name = name;
    script.viewController = name;
    script.answerOnGlobalQueue = global;
    return script;
}

// Leaves the controller name empty, which is what makes the fake helper report the error code.
HelperScript failing(const char* name, int64_t code, bool global = false)
{
    HelperScript script;
    script.name = name;
    script.errorCode = code;
    script.answerOnGlobalQueue = global;
    return script;
}

class ViewControllerChain : public ::testing::TestWithParam<ChainCase> { };

TEST_P(ViewControllerChain, CompletionOnTheMainQueue)
{
    const auto& entry = GetParam();
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<KRPlugin>> plugins;
    // Takes a copy, because the parameter is const and the log pointer has to be filled in before
    // the plug-in gets the script.
    for (auto script : entry.helpers) {
        auto plugin = std::make_shared<FakePlugin>(script.name, std::vector<pf::String> {});
        script.calls = &calls;
        plugin->script = script;
        plugins.push_back(plugin);
    }
    auto helper = KRAggregationhelper::initWithPlugins(plugins, pf::URL::fromString("file:///a.epub"), {});

    // The completion shares ownership of the answer; the flag beside it is captured by reference
    // and tells the loop below when to stop.
    auto answer = std::make_shared<Answer>();
    std::atomic<bool> done { false };
    helper->helperViewControllerWithCompletion([answer, &done](pf::ObjectRef viewController, pf::ErrorRef error) {
        answer->called = true;
        answer->onMainThread = pf::dispatch::Queue::isMainThread();
        if (auto named = std::dynamic_pointer_cast<NamedObject>(viewController))
            answer->viewController = named->name;
        answer->errorCode = error ? error->code() : 0;
        if (error) {
            EXPECT_EQ(error->domain(), pf::String(AssetEngineErrorDomain));
        }
        done = true;
    });
    helper.reset(); // the chain keeps itself going
    // Some helpers answer inside the call itself, yet the result must still be held back until the
    // main queue runs, which happens only in the next step.
    EXPECT_FALSE(answer->called) << "the completion must wait for the main queue";
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return done.load(); }, 5));
    EXPECT_TRUE(answer->onMainThread);
    EXPECT_EQ(answer->viewController, entry.expectedController) << *answer;
    EXPECT_EQ(answer->errorCode, entry.expectedError) << *answer;
    std::vector<std::string> expectedCalls;
    for (auto& name : entry.expectedAsked)
        expectedCalls.push_back(name + " viewController");
    // Comparing the whole log also shows that nobody was asked twice or after the chain had ended.
    EXPECT_EQ(calls, expectedCalls);
}

// Code 1005 passes the request to the next helper and is reported only if the last one gives it
// too; 42 ends the chain with B unasked. With no plug-ins the answer is 1006. The row names become
// part of the test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(KRAggregationhelper, ViewControllerChain,
    ::testing::Values(
        ChainCase { "FirstFails1005SecondSupplies", { failing("A", 1005), controller("B") }, "B", 0, { "A", "B" } },
        ChainCase { "BothFail1005", { failing("A", 1005), failing("B", 1005) }, "", 1005, { "A", "B" } },
        ChainCase { "OtherErrorStopsTheChain", { failing("A", 42), controller("B") }, "", 42, { "A" } },
        ChainCase { "FirstSupplies", { controller("A"), controller("B") }, "A", 0, { "A" } },
        ChainCase { "NoPlugins", {}, "", 1006, {} },
        ChainCase { "HelpersAnswerOnAnotherThread", { failing("A", 1005, true), controller("B", true) }, "B", 0,
            { "A", "B" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the order of the scripts, which is the order the helpers are asked in. Each plug-in stores
// a pointer to the caller's log, so the log has to outlive them.
std::vector<std::shared_ptr<KRPlugin>> pluginsFor(std::vector<HelperScript> scripts, std::vector<std::string>& calls)
{
    std::vector<std::shared_ptr<KRPlugin>> plugins;
    for (auto script : scripts) {
        auto plugin = std::make_shared<FakePlugin>(script.name, std::vector<pf::String> {});
        script.calls = &calls;
        plugin->script = script;
        plugins.push_back(plugin);
    }
    return plugins;
}

// A helper that answers nothing until the test fills in a field.
HelperScript named(const char* name)
{
    HelperScript script;
    script.name = name;
    return script;
}

TEST(KRAggregationhelper, MetadataIsTheFirstAnswer)
{
    std::vector<std::string> calls;
    auto a = named("A");
    auto b = named("B");
    b.metadata = "Title B";
    auto c = named("C");
    c.metadata = "Title C";
    auto helper = KRAggregationhelper::initWithPlugins(pluginsFor({ a, b, c }, calls), pf::URL(), {});
    // A's default value counts as no answer, so B is asked next; B answers and C is left alone.
    EXPECT_EQ(helper->helperMetadataForKey(KRHelperStringMetadataTitleKey), pf::Value("Title B"));
    EXPECT_EQ(calls, (std::vector<std::string> { "A metadata", "B metadata" }));
    calls.clear();
    EXPECT_EQ(helper->helperCoverImage(), nullptr);
    // The fakes have no cover, so the search runs through all three and ends in null.
    EXPECT_EQ(calls, (std::vector<std::string> { "A cover", "B cover", "C cover" }));
}

TEST(KRAggregationhelper, SettersReachEveryHelper)
{
    std::vector<std::string> calls;
    auto helper = KRAggregationhelper::initWithPlugins(pluginsFor({ named("A"), named("B") }, calls), pf::URL(), {});
    helper->setMetadata(pf::Value(true), KRHelperNumberMetadataIsNewKey);
    helper->helperDeletePersistentCache();
    EXPECT_EQ(calls,
        (std::vector<std::string> { "A setMetadata KRHelperNumberMetadataIsNewKey",
            "B setMetadata KRHelperNumberMetadataIsNewKey", "A deleteCache", "B deleteCache" }));
}

TEST(KRAggregationhelper, AcknowledgementIsRefusedByTheFirstNo)
{
    struct Case {
        // An empty entry means that helper gives no answer.
        std::vector<std::optional<bool>> answers;
        bool expected;
        size_t asked;
    } cases[] = {
        { {}, true, 0 },
        { { std::nullopt, true }, true, 2 },
        { { true, false, true }, false, 2 },
        { { std::nullopt, std::nullopt }, true, 2 },
    };
    for (const auto& entry : cases) {
        // A new log for each row, so its size is the number of helpers asked in that row alone.
        std::vector<std::string> calls;
        std::vector<HelperScript> scripts;
        for (size_t index = 0; index < entry.answers.size(); ++index) {
            auto script = named(index == 0 ? "A" : index == 1 ? "B" : "C");
            script.acknowledges = entry.answers[index];
            scripts.push_back(script);
        }
        auto helper = KRAggregationhelper::initWithPlugins(pluginsFor(scripts, calls), pf::URL(), {});
        EXPECT_EQ(helper->acknowledgeAnnotationProvider(nullptr, true, "ID", pf::URL()), entry.expected);
        EXPECT_EQ(calls.size(), entry.asked);
    }
}

} // namespace
