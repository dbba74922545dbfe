/*
 * Checks operations that report their start, progress, errors, cancellation and finish to a
 * delegate, along with background tasks, removal of delegates from a queue and timing reports.
 * Messages go out on the operation's own thread unless the delegate names a response queue. A
 * recording delegate turns them into strings, so that a test can compare a whole run in order. The
 * background tests let the granted time run out on the virtual clock and then drain the main
 * thread, where the expiry takes effect.
 */
#include "framework/Utilities/GVOperation.h"

#include "framework/Utilities/GVTimedOperation.h"
#include "framework/Utilities/Operation+ZBBackgrounding.h"
#include "framework/Utilities/OperationQueue+GVOperationAdditions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/LogCapture.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper limit for waits on other threads, so that a lost message fails a test rather than hanging
// it.
constexpr double patience = 10;

// Records each message with whether it arrived on the main thread.
class RecordingDelegate : public GVOperationDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<pf::dispatch::Queue> responseQueue = nullptr)
        : m_responseQueue(std::move(responseQueue))
    {
    }
    void operationStarted(GVOperation&) override { record("started"); }
    void operationHasProgress(GVOperation&) override { record("progress"); }
    void operationFinished(GVOperation&) override { record("finished"); }
    void operationCancelled(GVOperation&) override { record("cancelled"); }
    void operationHasError(GVOperation&, const pf::ErrorRef& error) override
    {
        record("error " + std::to_string(error->code()));
    }
    // Null, the default here, keeps the messages on the thread that runs the operation.
    std::shared_ptr<pf::dispatch::Queue> operationResponseThread(GVOperation&) override { return m_responseQueue; }

    // Returns a copy made under the lock, since the operation may be recording on another thread
    // while the test polls.
    std::vector<std::string> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<bool> onMain()
    {
        std::lock_guard lock(m_mutex);
        return m_onMain;
    }

private:
    // Both lists grow under one lock, so equal indexes always belong to the same message.
    void record(std::string message)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
        m_onMain.push_back(pf::dispatch::Queue::isMainThread());
    }

    std::shared_ptr<pf::dispatch::Queue> m_responseQueue;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<bool> m_onMain;
};

// Work that reports progress three times and one error, and notices a cancellation from the test.
class ProgressOperation : public GVOperation {
public:
    // Runs at the end of the work, after the error has been sent, and lets a test act while the
    // operation is still executing. It may be left empty.
    std::function<void()> duringWork;
    void performOperation() override
    {
        for (int i = 0; i < 3; ++i)
            sendHasProgressMessage();
        sendError(pf::Error::make("test", 7));
        if (duringWork)
            duringWork();
    }
};

} // namespace

// Calling start directly does the work on this thread before it returns, so the messages can be
// compared without waiting.
TEST(GVOperationTest, MessagesArriveInOrderOnTheOperationThreadWithoutResponseThread)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation = std::make_shared<ProgressOperation>();
    operation->setDelegate(delegate);
    operation->start();
    EXPECT_EQ(delegate->messages(),
        (std::vector<std::string> { "started", "progress", "progress", "progress", "error 7", "finished" }));
}

// The virtual clock stands still during the work, so the interval of 1 s never passes and all
// three progress messages are held back, the first included. Errors are not subject to the
// interval.
TEST(GVOperationTest, ProgressIsThrottledByTheInterval)
{
    pf::Clock::setVirtual();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation = std::make_shared<ProgressOperation>();
    operation->setProgressUpdateInterval(1);
    operation->setDelegate(delegate);
    operation->start();
    pf::Clock::setReal();
    EXPECT_EQ(delegate->messages(), (std::vector<std::string> { "started", "error 7", "finished" }));
}

TEST(GVOperationTest, CancelledDuringWorkSendsCancelledThenFinished)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation = std::make_shared<ProgressOperation>();
    // Captures by reference: a shared pointer stored in the operation's own function would keep
    // the operation alive for good.
    operation->duringWork = [&] { operation->cancel(); };
    operation->setDelegate(delegate);
    operation->start();
    // Only the tail matters here: a cancellation noticed after the work is reported, and the
    // finish still follows it as the last message.
    auto messages = delegate->messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "cancelled");
    EXPECT_EQ(messages.back(), "finished");
}

// With the main queue as response queue every message has to arrive on the main thread, although
// the work runs on a thread of the operation queue.
TEST(GVOperationTest, ResponseThreadGetsMessagesAsynchronouslyAndErrorsWaiting)
{
    auto delegate = std::make_shared<RecordingDelegate>(pf::dispatch::Queue::main());
    auto operation = std::make_shared<ProgressOperation>();
    operation->setDelegate(delegate);
    auto queue = pf::dispatch::OperationQueue::create("response");
    queue->addOperation(operation);
    // The error waits for the main thread, so the operation cannot finish until the test drains it.
    ASSERT_TRUE(pf::testing::runMainUntil([&] { return delegate->messages().size() == 6; }, patience));
    EXPECT_EQ(delegate->messages(),
        (std::vector<std::string> { "started", "progress", "progress", "progress", "error 7", "finished" }));
    for (bool onMain : delegate->onMain())
        EXPECT_TRUE(onMain);
    EXPECT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
}

TEST(GVOperationTest, RemoveDelegateDetachesOnlyThatDelegate)
{
    auto queue = pf::dispatch::OperationQueue::create("remove");
    // Suspended, so that neither operation starts before the delegate has been removed.
    queue->setSuspended(true);
    auto mine = std::make_shared<RecordingDelegate>();
    auto other = std::make_shared<RecordingDelegate>();
    auto first = std::make_shared<GVOperation>();
    auto second = std::make_shared<GVOperation>();
    first->setDelegate(mine);
    second->setDelegate(other);
    queue->addOperations({ first, second }, false);
    OperationQueue_GVOperationAdditions::removeDelegate(*queue, mine.get());
    EXPECT_EQ(first->delegate(), nullptr);
    EXPECT_EQ(second->delegate(), other);
    queue->setSuspended(false);
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(patience));
    // The first operation still runs, as the wait above shows, but has nobody to tell. The second
    // keeps its delegate and reports as usual.
    EXPECT_TRUE(mine->messages().empty());
    EXPECT_EQ(other->messages(), (std::vector<std::string> { "started", "finished" }));
}

class BackgroundOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        pf::testing::resetSharedInstances();
    }
    void TearDown() override
    {
        // Drained while the clock is still virtual and before the shared application is replaced,
        // so that leftover work meets the state it was queued in.
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
        pf::testing::resetSharedInstances();
    }
};

// Setting an expiration handler is what opens the background task. The first half lets the time
// run out, the second finishes an operation within its time.
TEST_F(BackgroundOperationTest, CancelHandlerCancelsOnExpiryAndFinishEndsTheTask)
{
    auto application = pf::Application::sharedApplication();
    auto operation = std::make_shared<GVOperation>();
    operation->setBackgroundExpirationHandler(GVOperationCancelOperationBackgroundHandler);
    auto task = operation->backgroundTaskID();
    ASSERT_NE(task, pf::InvalidBackgroundTask);
    // Grants 5 s in the background; advancing by the same 5 s uses them up exactly.
    application->enterBackground(5);
    pf::Clock::advance(5);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(operation->isCancelled());

    auto finishing = std::make_shared<GVOperation>();
    finishing->setBackgroundExpirationHandler(GVOperationCancelOperationBackgroundHandler);
    EXPECT_EQ(finishing->backgroundTaskID(), pf::InvalidBackgroundTask) << "no new task once the time has run out";
    application->enterForeground();
    // The refused attempt above is not repeated on return to the foreground, so the handler is set
    // once more to get a task.
    finishing->setBackgroundExpirationHandler(GVOperationCancelOperationBackgroundHandler);
    auto held = finishing->backgroundTaskID();
    ASSERT_NE(held, pf::InvalidBackgroundTask);
    finishing->start();
    // Finishing must close the task as well as forget its ID, or the application would go on
    // counting it as open.
    EXPECT_FALSE(application->isBackgroundTaskOpen(held));
    EXPECT_EQ(finishing->backgroundTaskID(), pf::InvalidBackgroundTask);
}

// This handler differs from the cancelling one only in what happens to the operation: the task
// ends on expiry either way, but the operation is left uncancelled.
TEST_F(BackgroundOperationTest, SuspendHandlerEndsTheTaskAndLetsTheOperationRunOn)
{
    auto application = pf::Application::sharedApplication();
    auto operation = std::make_shared<GVOperation>();
    operation->setBackgroundExpirationHandler(GVOperationSuspendOperationBackgroundHandler);
    auto task = operation->backgroundTaskID();
    application->enterBackground(1);
    pf::Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_FALSE(application->isBackgroundTaskOpen(task));
    EXPECT_EQ(operation->backgroundTaskID(), pf::InvalidBackgroundTask);
}

// Here the task belongs to a plain block operation that has no handler of its own, so it is
// started and ended through functions that take the operation. Expiry both cancels the operation
// and closes the task.
TEST_F(BackgroundOperationTest, RegistryTaskCancelsTheOperationOnExpiry)
{
    auto application = pf::Application::sharedApplication();
    auto operation = pf::dispatch::BlockOperation::create([] {});
    Operation_ZBBackgrounding::startBackgroundTask(*operation);
    EXPECT_EQ(application->openBackgroundTaskCount(), 1u);
    application->enterBackground(2);
    pf::Clock::advance(2);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(application->openBackgroundTaskCount(), 0u);

    auto ending = pf::dispatch::BlockOperation::create([] {});
    // No task is granted once the background time has run out, so the application must come
    // forward before the second one starts.
    application->enterForeground();
    Operation_ZBBackgrounding::startBackgroundTask(*ending);
    // Ended by hand, without the operation ever having run.
    Operation_ZBBackgrounding::endBackgroundTask(*ending);
    EXPECT_EQ(application->openBackgroundTaskCount(), 0u);
}

TEST(GVTimedOperationTest, ReportsItsDurationWhenAsked)
{
    pf::testing::LogCapture capture;
    auto operation = std::make_shared<GVTimedOperation>();
    operation->setShouldReportDuration(true);
    operation->start();
    ASSERT_NE(operation->stopwatch(), nullptr);
    // Looks for the fixed part of the line only, since the measured time varies from run to run.
    bool reported = false;
    for (auto& message : capture.messages())
        reported |= message.contains(": elapsed time: ");
    EXPECT_TRUE(reported);

    // A fresh capture, so that the report of the first operation cannot be mistaken for output of
    // the second, which was not asked to report.
    pf::testing::LogCapture quiet;
    std::make_shared<GVTimedOperation>()->start();
    EXPECT_TRUE(quiet.messages().empty());
}
