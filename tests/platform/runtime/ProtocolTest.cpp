/*
 * Checks the registry of named protocols: lookup of declared methods, incorporation of other
 * protocols, replacement by name, and use from several threads. Registrations live in the
 * process-wide ProtocolRegistry, so the fixture uses names of its own and registers them before
 * each test. A method is found by selector, required flag and instance side together.
 */
#include "platform/runtime/Protocol.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using pf::Protocol;
namespace ProtocolRegistry = pf::ProtocolRegistry;

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An entry holds the selector, whether it is required and whether it is an instance
        // method. Repeating the registration before each test restores this protocol after the
        // test that replaces it.
        ProtocolRegistry::registerProtocol("ProtocolTestBase", { { "baseRequired", true, true } });
        // "ProtocolTestMissing" is never registered; lookups through the list of incorporated
        // protocols must pass over it.
        ProtocolRegistry::registerProtocol("ProtocolTestDerived",
            { { "required:", true, true }, { "optional:", false, true }, { "classOptional", false, false } },
            { "ProtocolTestBase", "ProtocolTestMissing" });
        // Incorporation that loops must still end.
        ProtocolRegistry::registerProtocol("ProtocolTestLoopA", { { "a", false, true } }, { "ProtocolTestLoopB" });
        // Closes the loop with LoopA. Asking LoopA for "b" finds it here, and asking for "c" finds
        // it in neither and must stop instead of going round.
        ProtocolRegistry::registerProtocol("ProtocolTestLoopB", { { "b", false, true } }, { "ProtocolTestLoopA" });
    }
};

TEST_F(ProtocolTest, AnswersADeclarationOnlyForItsOwnRequiredFlagAndSide)
{
    struct Case {
        const char* protocol;
        const char* selector;
        bool required;
        bool instance;
        bool found;
    };
    const Case cases[] = {
        { "ProtocolTestDerived", "required:", true, true, true },
        { "ProtocolTestDerived", "required:", false, true, false },
        { "ProtocolTestDerived", "optional:", false, true, true },
        { "ProtocolTestDerived", "optional:", true, true, false },
        { "ProtocolTestDerived", "classOptional", false, false, true },
        { "ProtocolTestDerived", "classOptional", false, true, false },
        { "ProtocolTestDerived", "baseRequired", true, true, true }, // through incorporation
        { "ProtocolTestDerived", "undeclared:", false, true, false },
        { "ProtocolTestLoopA", "b", false, true, true },
        { "ProtocolTestLoopA", "c", false, true, false },
    };
    for (const auto& c : cases) {
        auto protocol = ProtocolRegistry::protocolNamed(c.protocol);
        // Stops before a null protocol would be dereferenced below.
        ASSERT_TRUE(protocol) << c.protocol;
        EXPECT_EQ(protocol->methodDescription(c.selector, c.required, c.instance).has_value(), c.found)
            << c.protocol << " " << c.selector << " required=" << c.required << " instance=" << c.instance;
    }
}

TEST_F(ProtocolTest, UnknownNamesAnswerNoneAndRegisteringAgainReplaces)
{
    EXPECT_EQ(ProtocolRegistry::protocolNamed("ProtocolTestNeverRegistered"), nullptr);
    ProtocolRegistry::registerProtocol("ProtocolTestBase", { { "replacement", false, true } });
    auto base = ProtocolRegistry::protocolNamed("ProtocolTestBase");
    // Registering again replaces the whole declaration; the earlier methods are not merged in.
    EXPECT_FALSE(base->methodDescription("baseRequired", true, true));
    EXPECT_TRUE(base->methodDescription("replacement", false, true));
}

} // namespace

namespace {

TEST(ProtocolRegistryThreads, LookupsWhileOtherThreadsRegisterSeeWholeDeclarations)
{
    ProtocolRegistry::registerProtocol("ProtocolTestShared", { { "one", false, true }, { "two", true, true } });
    // Counts misses from several threads, to be compared after they have joined.
    std::atomic<int> incomplete { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &incomplete] {
            for (int i = 0; i < 200; ++i) {
                // Threads 1 and 3 register and look up, while 0 and 2 just look up. The
                // declarations are identical each time, so a missing method can only mean that a
                // partly built protocol was visible.
                if (t % 2)
                    ProtocolRegistry::registerProtocol(
                        "ProtocolTestShared", { { "one", false, true }, { "two", true, true } });
                auto protocol = ProtocolRegistry::protocolNamed("ProtocolTestShared");
                if (!protocol || !protocol->methodDescription("one", false, true)
                    || !protocol->methodDescription("two", true, true))
                    ++incomplete;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(incomplete.load(), 0);
}

} // namespace
