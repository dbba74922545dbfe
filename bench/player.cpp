// The player engine's time observation beside bare platform work, in the same run; read the ratio of each pair.
//
// Periodic: one hour of media time played through the engine on the virtual clock, its 1-second observer firing
// 3,600 times (each a periodic event: delegate, playhead, notification), against a bare dispatch timer source on the
// main queue firing 3,600 times with a handler that counts. The engine runs once with its player queue on a thread of
// its own and once in main-queue mode. A second baseline does the crossing from a background queue to the main thread
// for every callback, which is what a tick costs when it has to go through the player's queue.
//
// Boundary: forceTriggerTimeObserverAt over 64 chapter starts against std::upper_bound over the same times, both
// then triggering the time they found, so the pair differs only in how the time is found.
//
// The separate benchmarks run one after the other; BM_EnginePeriodicObserversBesideBareTimerSource takes the engine's
// hour and the bare source's in turns and reports the median of their ratios, which does not depend on how the
// machine's load changed between two benchmarks.
#include "framework/AV/Engine/GVAVPlayer.h"
#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/dispatch/TimerSource.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr double hour = 3600;
constexpr int boundaryCount = 64;

class CountingDelegate : public GVAVPlayerDelegate {
public:
    void playerPeriodicUpdate(GVAVPlayer&, double, double, bool) override { ++updates; }
    std::atomic<int64_t> updates { 0 };
};

void settle()
{
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> done { 0 };
        for (const auto& queue : { GVAVPlayer::playerQueue(), pf::MediaService::callbackQueue() })
            queue->async([&done] { ++done; });
        while (done.load() < 2) {
            pf::testing::runMainUntilIdle();
            std::this_thread::yield();
        }
        pf::testing::runMainUntilIdle();
    }
}

std::shared_ptr<GVAVPlayer> freshEngine(bool mainQueueMode = false)
{
    pf::testing::resetSharedInstances();
    GVAVPlayer::setBackgroundAVPlayerQueueEnabled(!mainQueueMode);
    pf::MediaService::shared().load(pf::Dictionary { { "assets",
        pf::Array { pf::Dictionary { { "url", "https://example.com/hour.mp3" }, { "duration", 2 * hour } } } } });
    auto engine = GVAVPlayer::sharedPlayer();
    settle();
    return engine;
}

// An engine playing the hour-long item with a counting delegate, ready to be timed from its first second on.
struct PlayingEngine {
    std::shared_ptr<GVAVPlayer> engine;
    std::shared_ptr<CountingDelegate> delegate;

    explicit PlayingEngine(bool mainQueueMode)
        : engine(freshEngine(mainQueueMode))
        , delegate(std::make_shared<CountingDelegate>())
    {
        engine->setDelegate(delegate);
        engine->setCurrentItem(GVPlayerItem::initWithUrl(pf::URL::fromString("https://example.com/hour.mp3")));
        settle();
        engine->play();
        pf::Clock::advance(1); // ready and playing
        settle();
        delegate->updates = 0;
    }

    // The timed part: an hour of media time, done as the baselines are, once nothing is left on the main queue or
    // running in the background.
    void playAnHour()
    {
        pf::Clock::advance(hour);
        pf::testing::runMainUntilIdle();
    }

    // Answers the count of periodic updates the delegate had.
    int64_t finish()
    {
        settle();
        int64_t updates = delegate->updates.load();
        engine->pause();
        settle();
        engine = nullptr;
        pf::testing::resetSharedInstances();
        settle();
        return updates;
    }
};

// A 1-second timer source on the queue counting its callbacks over an hour of media time; with `hop`, each callback
// is handed to the main queue and counted there. Answers the count.
int64_t timerSourceOverAnHour(const pf::dispatch::QueueRef& queue, bool hop)
{
    int64_t count = 0;
    auto main = pf::dispatch::Queue::main();
    auto timer = pf::dispatch::TimerSource::create(queue);
    timer->setTimer(1, 1);
    if (hop)
        timer->setEventHandler([&count, main] { main->async([&count] { ++count; }); });
    else
        timer->setEventHandler([&count] { ++count; });
    timer->resume();
    pf::Clock::advance(hour);
    pf::testing::runMainUntilIdle();
    timer->cancel();
    pf::testing::runMainUntilIdle();
    return count;
}

// range(0): 0 runs the player queue on its own thread (the default), 1 on the main queue (main-queue mode).
void BM_EnginePeriodicObserversOverAnHour(benchmark::State& state)
{
    pf::Clock::setVirtual();
    int64_t updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlayingEngine playing(state.range(0) == 1);
        state.ResumeTiming();
        playing.playAnHour();
        state.PauseTiming();
        updates = playing.finish();
        state.ResumeTiming();
    }
    state.counters["callbacks"] = static_cast<double>(updates);
    if (updates < hour - 1)
        state.SkipWithError("the engine missed periodic events");
    pf::Clock::setReal();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The engine's hour and the bare timer source's hour in turns within each iteration, the one or the other first by
// turns, so that each ratio compares the two under the same load of the machine. The iteration time is the engine's;
// "ratio" is the median of the engine's time over the bare source's. range(0) as above.
void BM_EnginePeriodicObserversBesideBareTimerSource(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    pf::Clock::setVirtual();
    std::vector<double> ratios;
    bool engineFirst = true;
    for (auto _ : state) {
        std::chrono::duration<double> enginePart {}, barePart {};
        auto timeBare = [&] {
            auto start = Clock::now();
            int64_t fires = timerSourceOverAnHour(pf::dispatch::Queue::main(), false);
            barePart = Clock::now() - start;
            return fires;
        };
        int64_t fires = engineFirst ? 0 : timeBare();
        PlayingEngine playing(state.range(0) == 1);
        auto start = Clock::now();
        playing.playAnHour();
        enginePart = Clock::now() - start;
        int64_t updates = playing.finish();
        if (engineFirst)
            fires = timeBare();
        if (updates < hour - 1 || fires < hour) {
            state.SkipWithError("a side missed its callbacks");
            break;
        }
        engineFirst = !engineFirst;
        state.SetIterationTime(enginePart.count());
        ratios.push_back(enginePart / barePart);
    }
    state.counters["ratio"] = median(ratios);
    pf::Clock::setReal();
}

void timerSourceOverAnHour(benchmark::State& state, const pf::dispatch::QueueRef& queue, bool hop)
{
    pf::Clock::setVirtual();
    int64_t fires = 0;
    for (auto _ : state)
        fires = timerSourceOverAnHour(queue, hop);
    state.counters["callbacks"] = static_cast<double>(fires);
    pf::Clock::setReal();
}

void BM_BareTimerSourceOverAnHour(benchmark::State& state)
{
    timerSourceOverAnHour(state, pf::dispatch::Queue::main(), false);
}

// The same count with the thread crossing the engine would make if a tick went through the player's own queue: a
// timer source on a serial background queue whose handler hands each callback to the main queue.
void BM_BackgroundTimerSourceHoppingToMainOverAnHour(benchmark::State& state)
{
    timerSourceOverAnHour(state, pf::dispatch::Queue::create("bench.player.background"), true);
}

std::vector<pf::MediaTime> chapterStarts()
{
    std::vector<pf::MediaTime> times;
    for (int i = 0; i < boundaryCount; ++i)
        times.push_back(pf::MediaTime::makeWithSeconds(i * 60.0, 1000));
    return times;
}

void BM_EngineForceTriggerTimeObserver(benchmark::State& state)
{
    pf::Clock::setVirtual();
    auto engine = freshEngine();
    for (const auto& time : chapterStarts())
        engine->addCMTimeObserver(time);
    double position = 0;
    for (auto _ : state) {
        engine->forceTriggerTimeObserverAt(position);
        position = position >= boundaryCount * 60 ? 0 : position + 37.5;
    }
    engine = nullptr;
    pf::testing::resetSharedInstances();
    settle();
    pf::Clock::setReal();
}

void BM_UpperBoundThenTrigger(benchmark::State& state)
{
    pf::Clock::setVirtual();
    auto engine = freshEngine();
    auto times = chapterStarts();
    double position = 0;
    for (auto _ : state) {
        auto at = pf::MediaTime::makeWithSeconds(position, 1000000000);
        auto after = std::upper_bound(times.begin(), times.end(), at);
        if (after != times.begin())
            engine->triggerTimeObserverAt(*(after - 1));
        position = position >= boundaryCount * 60 ? 0 : position + 37.5;
    }
    engine = nullptr;
    pf::testing::resetSharedInstances();
    settle();
    pf::Clock::setReal();
}

} // namespace

BENCHMARK(BM_EnginePeriodicObserversOverAnHour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EnginePeriodicObserversBesideBareTimerSource)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_BareTimerSourceOverAnHour)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackgroundTimerSourceHoppingToMainOverAnHour)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineForceTriggerTimeObserver);
BENCHMARK(BM_UpperBoundThenTrigger);
BENCHMARK_MAIN();
