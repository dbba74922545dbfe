/*
 * Checks that a singleton base makes one instance per class, initialises it once when many threads
 * ask together, and lets an initialiser ask for another shared instance. The instances and the
 * counter outlive a single test, so each test resets the instances before its first request.
 */
#include "podcasts/Classes/Database/MTSingleton.h"

#include "platform/dispatch/Testing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Atomic, because a broken once-guarantee would let several threads count at the same time.
std::atomic<int> baseInits { 0 };

class CountingService : public MTSingleton {
public:
    static std::shared_ptr<CountingService> sharedInstance()
    {
        return sharedInstanceOf<CountingService>("CountingService");
    }
    pf::String className() const override { return "CountingService"; }

protected:
    // The constructor is not public, so the base needs friendship to create the object. Friendship
    // is not inherited, which is why DerivedService repeats it.
    friend class MTSingleton;
    CountingService() = default;
    void init() override
    {
        // The sleep that follows holds the first initialisation open while other threads arrive,
        // so a missing guard would push the count above 1.
        ++baseInits;
        // Initialisers may ask for other shared instances on the same thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

class DerivedService : public CountingService {
public:
    static std::shared_ptr<DerivedService> sharedInstance()
    {
        return sharedInstanceOf<DerivedService>("DerivedService");
    }
    pf::String className() const override { return "DerivedService"; }

private:
    friend class MTSingleton;
    DerivedService() = default;
    // The base init is not called here, but another shared instance is requested in the middle of
    // this one's creation. A lock that the same thread could not take again would hang.
    void init() override { CountingService::sharedInstance(); }
};

TEST(MTSingletonTest, ConcurrentFirstRequestsShareOneInstanceInitialisedOnce)
{
    pf::testing::resetSharedInstances();
    baseInits = 0;
    // Sized up front and never grown, so the reference each thread holds to its own slot stays
    // valid.
    std::vector<std::shared_ptr<CountingService>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = CountingService::sharedInstance(); });
    for (auto& thread : threads)
        thread.join();
    for (auto& instance : seen)
        EXPECT_EQ(instance, seen.front());
    EXPECT_EQ(baseInits, 1);
}

TEST(MTSingletonTest, EachClassHasItsOwnInstanceAndCopiesAnswerIt)
{
    pf::testing::resetSharedInstances();
    auto derived = DerivedService::sharedInstance(); // its init asks for the base's instance under the lock
    auto base = CountingService::sharedInstance();
    // Both pointers are cast to the common base so that their identity can be compared across
    // types.
    EXPECT_NE(std::static_pointer_cast<MTSingleton>(derived), std::static_pointer_cast<MTSingleton>(base));
    EXPECT_EQ(derived->copy(), derived);
    EXPECT_EQ(base->copy(), base);
    EXPECT_EQ(DerivedService::sharedInstance(), derived);
}

} // namespace
