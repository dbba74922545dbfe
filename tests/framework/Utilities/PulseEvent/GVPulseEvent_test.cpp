/*
 * Runs GVPulseEvent against real threads to pin how pulses and waits pair up: one pulse frees one
 * wait, and pulses sent while nobody waits merge into one. The table cases go through Waiters,
 * which blocks threads on the event and counts their returns in atomics that the test thread
 * polls. Upper bounds are checked by letting time pass, lower bounds by polling up to a deadline.
 * The last test starts its own threads and checks a total under contention.
 */
#include "framework/Utilities/GVPulseEvent.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waiters on their own threads, each counted when its wait returns. Whatever a case leaves blocked is released by
// pulses at the end, so no thread outlives the test.
class Waiters {
public:
    explicit Waiters(GVPulseEvent& event)
        : m_event(event)
    {
    }
    ~Waiters()
    {
        // Loops instead of pulsing once per thread, because pulses sent close together can merge
        // and leave a thread blocked. The joins start only after the last return is counted.
        while (m_returned.load() < static_cast<int>(m_threads.size())) {
            m_event.pulse();
            std::this_thread::sleep_for(1ms);
        }
        for (auto& thread : m_threads)
            thread.join();
    }
    void start(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                ++m_started;
                m_event.wait();
                ++m_returned;
            });
        }
        // A thread counts itself just before wait(), so it may not be blocked yet when this
        // returns. A pulse sent in that gap still works, since the event remembers it for the next
        // wait.
        while (m_started.load() < static_cast<int>(m_threads.size()))
            std::this_thread::yield();
    }
    // How many waits have returned once `count` have, or the bounded wait is over.
    int returnedAfterWaitingFor(int count, std::chrono::milliseconds limit = 2000ms) const
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // On timeout the smaller count is returned, so a lost wakeup shows as a failed comparison
        // instead of a hang.
        while (m_returned.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return m_returned.load();
    }
    // Gives blocked waiters time to return if they wrongly would.
    int returnedAfterSettling() const
    {
        std::this_thread::sleep_for(100ms);
        return m_returned.load();
    }

private:
    // Held by reference, so the event must be declared before the Waiters that use it and outlive
    // them.
    GVPulseEvent& m_event;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_started { 0 };
    std::atomic<int> m_returned { 0 };
};

struct PulseCase {
    const char* name;
    int pulsesBefore; // before any waiter starts
    int waiters;
    int pulsesAfter; // once the waiters block, each given time to take effect
    int expectedReturns;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<<(std::ostream& out, const PulseCase& c)
{
    return out << c.name;
}

class PulseEventWaits : public ::testing::TestWithParam<PulseCase> { };

TEST_P(PulseEventWaits, EachPulseLetsAtMostOneWaitThrough)
{
    const PulseCase& c = GetParam();
    GVPulseEvent event;
    for (int i = 0; i < c.pulsesBefore; ++i)
        event.pulse();
    Waiters waiters(event);
    waiters.start(c.waiters);
    for (int i = 0; i < c.pulsesAfter; ++i) {
        event.pulse();
        // Each pulse must be consumed before the next, or the two would merge. With three waiters
        // and two pulses this waits for 1 return, then 2; the extra 1 covers a wait already let
        // through by an earlier pulse.
        waiters.returnedAfterWaitingFor(i + 1 + (c.pulsesBefore > 0 ? 1 : 0));
    }
    EXPECT_EQ(waiters.returnedAfterWaitingFor(c.expectedReturns), c.expectedReturns);
    // The line above shows that enough waits returned; this one shows that no further wait
    // follows.
    EXPECT_EQ(waiters.returnedAfterSettling(), c.expectedReturns);
}

INSTANTIATE_TEST_SUITE_P(Table, PulseEventWaits,
    ::testing::Values(PulseCase { "no_pulse_blocks", 0, 1, 0, 0 },
        PulseCase { "pulse_then_wait_returns_at_once", 1, 1, 0, 1 },
        PulseCase { "pulse_then_two_waits_lets_one_through", 1, 2, 0, 1 },
        PulseCase { "two_pulses_before_two_waits_are_one", 2, 2, 0, 1 },
        PulseCase { "one_pulse_wakes_one_of_two_waiters", 0, 2, 1, 1 },
        PulseCase { "two_pulses_wake_two_of_three_waiters", 0, 3, 2, 2 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GVPulseEvent, AWaitAfterAReturnedWaitBlocksUntilTheNextPulse)
{
    GVPulseEvent event;
    event.pulse();
    event.wait(); // returns at once and closes the gate
    Waiters waiters(event);
    waiters.start(1);
    EXPECT_EQ(waiters.returnedAfterSettling(), 0);
    event.pulse();
    EXPECT_EQ(waiters.returnedAfterWaitingFor(1), 1);
}

TEST(GVPulseEvent, ManyPulsersAndWaitersNeverLoseAWaiterForGood)
{
    GVPulseEvent event;
    std::atomic<int> through { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i)
        waiters.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                event.wait();
                ++through;
            }
        });
    std::atomic<bool> done { false };
    std::thread pulser([&] {
        // Pulses without counting, since merged pulses mean that 400 of them need not free 8 × 50
        // = 400 waits.
        while (!done.load()) {
            event.pulse();
            std::this_thread::yield();
        }
    });
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (through.load() < 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    done = true;
    pulser.join();
    while (through.load() < 400 && std::chrono::steady_clock::now() < deadline)
        event.pulse();
    for (auto& thread : waiters)
        thread.join();
    EXPECT_EQ(through.load(), 400);
}

} // namespace
