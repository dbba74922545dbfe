/*
 * Checks when the initializer hook of a registered class runs: at the first initializeIfNeeded,
 * after those of its superclasses, and not again once it has succeeded. The hooks capture nothing,
 * so they report through statics, which each test sets back before it uses them. The tests work on
 * a registry of their own, except the last, which needs the shared one.
 */
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace pf;

namespace {

// In this chain the base and the grandchild get a hook and the middle class gets none, which
// brings out the inherited case.
class HookedBase : public Object { };
class HookedChild : public HookedBase { };
class HookedGrandchild : public HookedChild { };
class RaisingOnce : public Object { };

// Which classes the hooks were run for, in order, as "hook:initialised".
std::vector<std::string>& hookLog()
{
    // Lives as long as the process, so a test has to clear it before it counts on the contents.
    static std::vector<std::string> log;
    return log;
}

void registerHookedClasses(ClassRegistry& registry)
{
    registry.registerClass<HookedBase>("HookedBase", "", [](ClassBuilder<HookedBase>& builder) {
        // The hook is handed the class being initialised, not the one that declared it, so the
        // same hook can log "base:HookedBase" and "base:HookedChild".
        builder.initializer([](const Class& initialized) { hookLog().push_back("base:" + initialized.name().utf8()); });
    });
    registry.registerClass<HookedChild>("HookedChild", "HookedBase");
    registry.registerClass<HookedGrandchild>(
        "HookedGrandchild", "HookedChild", [](ClassBuilder<HookedGrandchild>& builder) {
            builder.initializer(
                [](const Class& initialized) { hookLog().push_back("grandchild:" + initialized.name().utf8()); });
        });
}

TEST(ClassInitialize, RunsOncePerClassSuperclassesFirstWithTheInheritedHookForClassesWithout)
{
    ClassRegistry registry;
    registerHookedClasses(registry);
    hookLog().clear();

    // Starting at the leaf sets off the whole chain; the three calls after it must add nothing to
    // the log.
    registry.classNamed("HookedGrandchild")->initializeIfNeeded();
    registry.classNamed("HookedGrandchild")->initializeIfNeeded();
    registry.classNamed("HookedChild")->initializeIfNeeded();
    registry.classNamed("HookedBase")->initializeIfNeeded();

    EXPECT_EQ(
        hookLog(), (std::vector<std::string> { "base:HookedBase", "base:HookedChild", "grandchild:HookedGrandchild" }));
    EXPECT_TRUE(registry.classNamed("HookedChild")->isInitialized());
}

TEST(ClassInitialize, AClassWithoutAnyHookIsInitialisedQuietly)
{
    ClassRegistry registry;
    auto plain = registry.registerClass<HookedBase>("Plain", "");
    EXPECT_FALSE(plain->isInitialized());
    plain->initializeIfNeeded();
    EXPECT_TRUE(plain->isInitialized());
}

TEST(ClassInitialize, TheHooksOwnUsesOfTheClassDoNotRunItAgain)
{
    ClassRegistry registry;
    int runs = 0;
    // A lambda without captures can use a static but not the local runs, so the pointer leads it
    // there.
    static int* counter = nullptr;
    counter = &runs;
    registry.registerClass<HookedBase>("Reentrant", "", [](ClassBuilder<HookedBase>& builder) {
        builder.initializer([](const Class& initialized) {
            ++*counter;
            // Comes back in on the same thread while the hook is still running, so it must return
            // at once instead of recursing or waiting for itself.
            initialized.initializeIfNeeded();
        });
    });
    registry.classNamed("Reentrant")->initializeIfNeeded();
    EXPECT_EQ(runs, 1);
}

TEST(ClassInitialize, ARaisingHookLeavesTheClassUninitialisedSoTheNextUseRetries)
{
    ClassRegistry registry;
    static int attempts = 0;
    // The static's initialiser runs once per process, so this line makes a repeated run of the
    // test start from 0 again.
    attempts = 0;
    registry.registerClass<RaisingOnce>("RaisingOnce", "", [](ClassBuilder<RaisingOnce>& builder) {
        builder.initializer([](const Class&) {
            // Attempt 1 raises out of initializeIfNeeded and attempt 2 returns normally, which
            // makes the final count 2.
            if (++attempts == 1)
                Exception::raise(InternalInconsistencyException, "not yet");
        });
    });
    auto entry = registry.classNamed("RaisingOnce");
    EXPECT_THROW(entry->initializeIfNeeded(), Exception);
    EXPECT_FALSE(entry->isInitialized());
    entry->initializeIfNeeded();
    EXPECT_TRUE(entry->isInitialized());
    EXPECT_EQ(attempts, 2);
}

TEST(ClassInitialize, ConcurrentFirstUsesRunTheHookOnceAndAllSeeItFinished)
{
    ClassRegistry registry;
    static std::atomic<int> runs { 0 };
    static std::atomic<bool> finished { false };
    runs = 0;
    finished = false;
    registry.registerClass<HookedBase>("Contended", "", [](ClassBuilder<HookedBase>& builder) {
        builder.initializer([](const Class&) {
            ++runs;
            // Gives the other threads a chance to arrive between the start and the end of the
            // hook. A caller let through too early would then find finished still false.
            std::this_thread::yield();
            finished = true;
        });
    });
    auto entry = registry.classNamed("Contended");
    std::atomic<int> sawUnfinished { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            entry->initializeIfNeeded();
            if (!finished)
                ++sawUnfinished;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sawUnfinished, 0);
}

TEST(ClassInitialize, ResetRuntimeForgetsWhichClassesRanTheirHooks)
{
    // resetRuntime takes no registry, so only the shared one can show its effect.
    auto& shared = ClassRegistry::shared();
    static int runs = 0;
    runs = 0;
    shared.registerClass<HookedGrandchild>("ResetHooked", "",
        [](ClassBuilder<HookedGrandchild>& builder) { builder.initializer([](const Class&) { ++runs; }); });
    shared.classNamed("ResetHooked")->initializeIfNeeded();
    pf::testing::resetRuntime();
    // The registration itself outlasts the reset, as the name is still found; the hook runs a
    // second time and brings runs to 2.
    shared.classNamed("ResetHooked")->initializeIfNeeded();
    EXPECT_EQ(runs, 2);
}

} // namespace
