/*
 * Races two writers against two readers on one AtomicValue<std::string> and requires each load to
 * give one of the two stored strings whole.
 */
#include "platform/dispatch/AtomicValue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(AtomicValue, ReadersSeeOnlyWholeValuesWhileWritersReplaceThem)
{
    // Long enough that a torn copy could not pass for either value.
    const std::string first(256, 'a');
    const std::string second(512, 'b');
    pf::AtomicValue<std::string> value(first);
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer) {
        threads.emplace_back([&, writer] {
            // Adding the writer's number puts the two out of step: at i = 0 writer 0 stores second
            // while writer 1 stores first.
            for (int i = 0; i < 2000; ++i)
                value.store((i + writer) % 2 ? first : second);
        });
    }
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            while (!stop) {
                auto seen = value.load();
                if (seen != first && seen != second)
                    ++torn;
            }
        });
    }
    // The writers were started first and so are threads 0 and 1. Joining them before stop is set
    // keeps the readers loading for as long as stores can happen.
    threads[0].join();
    threads[1].join();
    stop = true;
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_EQ(torn, 0);
    auto last = value.load();
    EXPECT_TRUE(last == first || last == second);
    value.store("set");
    EXPECT_EQ(value.load(), "set");
}

} // namespace
