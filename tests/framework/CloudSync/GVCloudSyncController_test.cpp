/*
 * Runs whole transactions through the sync controller against a scripted store service. A test
 * sets answers, schedules transactions, pumps the main thread until processor and delegate have
 * been told, and then compares error codes, merges and the requests the store recorded. Holding
 * the store freezes a request in flight, which makes cancelling, queueing and late answers
 * repeatable. The controller works off the main thread, so its clamps and pending list are read
 * inside performBlockAndWait. A failure that the delegate takes over stays open until the test
 * calls resolveError; otherwise the controller applies its default resolution.
 */
#include "CloudSyncFixture.h"
#include "framework/CloudSync/GVCloudSyncErrorHandler.h"
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "platform/log/LogCapture.h"

using namespace cloudsync;
using pf::String;
using pf::Value;

namespace {

const pf::URL getURL = pf::URL::fromString("https://sync.example/get");
const pf::URL setURL = pf::URL::fromString("https://sync.example/set");

// Records the delegate calls (main thread) and, when asked, takes failures over instead of the default resolution.
class RecordingControllerDelegate : public GVCloudSyncControllerDelegate {
public:
    bool refuseScheduling { false };
    // True keeps the controller from resolving a failure by itself, so the failed transaction
    // stays current and the test picks the resolution.
    bool takeOver { false };

    std::optional<bool> cloudSyncControllerShouldScheduleTransaction(
        GVCloudSyncController&, const GVCloudSyncTransactionRef&) override
    {
        ++scheduleQuestions;
        // Nullopt leaves the decision to the controller, which then goes on with its own checks;
        // false refuses.
        return refuseScheduling ? std::optional<bool>(false) : std::nullopt;
    }
    bool cloudSyncControllerTransactionDidFailWithError(
        GVCloudSyncController&, const GVCloudSyncErrorRef& error) override
    {
        EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
        failures.push_back(error);
        return takeOver;
    }
    void cloudSyncControllerTransactionDidFinish(GVCloudSyncController&, const GVCloudSyncTransactionRef& t) override
    {
        finished.push_back(t);
    }

    // Atomic because the scheduling question is not tied to the main thread here, whereas failures
    // asserts that it is called there.
    std::atomic<int> scheduleQuestions { 0 };
    std::vector<GVCloudSyncErrorRef> failures;
    std::vector<GVCloudSyncTransactionRef> finished;
};

class ControllerTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        // The base runs first so that the controller is created under the virtual clock and with
        // clean preferences.
        CloudSyncTest::SetUp();
        makeController();
    }
    // Kept apart from SetUp so that a test can start over with a new controller in the middle of
    // its cases. The delegate, a member with an initializer, exists by then and is carried over.
    void makeController()
    {
        controller = GVCloudSyncController::create();
        controller->setDefaultGetURL(getURL);
        controller->setDefaultSetURL(setURL);
        controller->setDefaultDomain("bookmarks");
        controller->setDelegate(delegate);
    }
    void TearDown() override
    {
        // Held answers are released first; a controller with a request in flight does not become
        // idle, and the wait below would run to its limit. The operations have to end before the
        // base class resets the store and restores the real clock.
        pf::net::StoreService::shared().setHolding(false);
        waitUntil([&] { return controller->isIdle(); });
        controller->operationQueue()->waitUntilAllOperationsAreFinished(10);
        CloudSyncTest::TearDown();
    }
    static bool waitUntil(const std::function<bool()>& predicate) { return pf::testing::runMainUntil(predicate, 30); }
    // The default of false exempts the transaction from the account rules, so tests about the
    // exchange need nobody signed in. Pass nullopt to send it through the account gate.
    static std::shared_ptr<RecordingProcessor> processor(std::optional<bool> optIn = false)
    {
        auto made = std::make_shared<RecordingProcessor>();
        made->optIn = optIn;
        return made;
    }
    // Requests to the URL take the answers in order. A single answer serves repeated requests, as
    // the tests with a lone status(-4) rely on.
    static void answer(const pf::URL& url, std::vector<pf::Dictionary> answers)
    {
        pf::net::StoreService::shared().setAnswers(url, std::move(answers));
    }
    // Two levels of status: the outer one is the HTTP status, the one inside output is the sync
    // server's own code. Most cases vary the inner one.
    static pf::Dictionary status(int64_t code, pf::Array values = {})
    {
        return pf::Dictionary { { "status", Value(200) },
            { "output", pf::Dictionary { { "status", Value(code) }, { "values", std::move(values) } } } };
    }
    static std::vector<pf::net::StoreRequestRecord> requests() { return pf::net::StoreService::shared().record(); }
    // Asks for exactly one report, so a second report that has already come in makes the wait fail
    // instead of going unnoticed.
    static bool finishedOnce(const RecordingProcessor& p) { return p.finishes().size() == 1; }

    std::shared_ptr<GVCloudSyncController> controller;
    std::shared_ptr<RecordingControllerDelegate> delegate { std::make_shared<RecordingControllerDelegate>() };
};

TEST_F(ControllerTest, IncompleteTransactionsFailBeforeTheClamps)
{
    struct Case {
        const char* name;
        pf::URL url;
        String domain;
        int64_t code;
    };
    const Case cases[] = {
        { "no URL", pf::URL(), "bookmarks", -3001 },
        { "no domain", getURL, String(), -3002 },
    };
    // With networking blocked, a transaction that reached the clamps would fail with -2004.
    // Getting -3001 and -3002 proves that completeness is checked before them.
    controller->performBlockAndWait([&] { controller->clampsController()->setNetworkingBlocked(); });
    for (const auto& c : cases) {
        auto p = processor();
        // Built by hand because the schedule helpers work with the controller's default URL and
        // domain, and these cases need one of them missing.
        auto t = std::make_shared<GVCloudSyncTransaction>(1, c.domain, c.url, std::vector<String> { "k" });
        t->setProcessor(p);
        controller->scheduleTransaction(t);
        ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p); })) << c.name;
        EXPECT_EQ(p->finishes()[0].code, c.code) << c.name;
        EXPECT_TRUE(controller->isIdle());
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ControllerTest, DisabledControllerRefusesAndCancels)
{
    // Holding keeps the first request in flight while the second transaction waits behind it, so
    // disabling has to end one of each kind.
    pf::net::StoreService::shared().setHolding(true);
    auto first = processor();
    auto second = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, first);
    controller->scheduleGetTransactionWithKeys({ "b", "c" }, second);
    ASSERT_TRUE(waitUntil([] { return pf::net::StoreService::shared().heldRequestCount() == 1; }));
    controller->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*first) && finishedOnce(*second); }));
    EXPECT_EQ(first->finishes()[0].code, -2006);
    EXPECT_EQ(second->finishes()[0].code, -2006);
    // The answer to the cancelled request now arrives late. The checks at the end make sure that
    // it is not merged.
    pf::net::StoreService::shared().setHolding(false);

    auto later = processor();
    controller->scheduleGetTransactionWithKeys({ "d" }, later);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*later); }));
    EXPECT_EQ(later->finishes()[0].code, -2006);
    // Waits for the cancelled operation to run out; checking the merges earlier could pass just
    // because the answer had not been handled yet.
    controller->operationQueue()->waitUntilAllOperationsAreFinished(10);
    EXPECT_TRUE(first->merges().empty());
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ControllerTest, DelegateMayRefuseATransaction)
{
    delegate->refuseScheduling = true;
    auto p = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    // Processor and delegate are told separately, so the wait covers both before either is read.
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && delegate->failures.size() == 1; }));
    EXPECT_EQ(p->finishes()[0].code, -4002);
    EXPECT_EQ(delegate->failures[0]->code(), -4002);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ControllerTest, NothingToSendFinishesWithoutAnExchange)
{
    auto p = processor();
    // An empty choice of keys is a success, not an error: both sides hear of the end although no
    // request was made.
    p->chosenKeys = std::vector<String> {};
    auto t = controller->scheduleGetTransactionWithKeys({}, p);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && delegate->finished.size() == 1; }));
    EXPECT_TRUE(p->finishes()[0].success);
    EXPECT_EQ(delegate->finished[0], t);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ControllerTest, StatusReactions)
{
    struct Case {
        const char* name;
        pf::Dictionary answer;
        int64_t code; // 0: success
        double backOff; // seconds of server back-off expected afterwards
        bool blocked;
    };
    // Server back-off takes its length from the answer, here 30 s, while -2 and -3 bring fixed
    // ones of 60 and 10 s. 1101 blocks networking instead of backing off. Unknown, missing or
    // malformed statuses fail with -1 and leave no clamp, so the next transaction may go out at
    // once.
    const Case cases[] = {
        { "success", status(0, { Value(entry("a", "2", "value")) }), 0, 0, false },
        { "server back-off",
            { { "output", pf::Dictionary { { "status", Value(1197) }, { "retry-seconds", Value(30) } } } }, -2002, 30,
            false },
        { "kill switch", status(1101), -2005, 0, true },
        { "validation error", status(-2), -2002, 60, false },
        { "generic error", status(-3), -2002, 10, false },
        { "unknown status", status(42), -1, 0, false },
        { "no status", { { "output", pf::Dictionary {} } }, -1, 0, false },
        { "output that is no dictionary", { { "output", Value("text") } }, -1, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the back-off or block left by the case before; otherwise the kill switch case
        // would still be backed off and the one after it blocked.
        controller->reset();
        answer(getURL, { c.answer });
        auto p = processor();
        controller->scheduleGetTransactionWithKeys({ "a" }, p);
        // Being told of the end is not enough: the controller has to be idle as well before its
        // clamps are compared.
        ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
        EXPECT_EQ(p->finishes()[0].success, c.code == 0);
        EXPECT_EQ(p->finishes()[0].code, c.code);
        double backOff = 0;
        bool blocked = false;
        controller->performBlockAndWait([&] {
            double until = controller->clampsController()->backOffUntil();
            // A stored end of 0 means no back-off, so it is kept as 0 and not turned into a large
            // negative remainder.
            backOff = until == 0 ? 0 : until - pf::Clock::now();
            blocked = controller->clampsController()->isNetworkingBlocked();
        });
        EXPECT_NEAR(backOff, c.backOff, 1e-6);
        EXPECT_EQ(blocked, c.blocked);
        if (c.code == 0)
            EXPECT_EQ(p->merges().size(), 1u);
    }
}

TEST_F(ControllerTest, AResponseThatInflatesPastItsLimitFailsTheTransaction)
{
    // One repeated byte compresses to very little, so the answer is small on the wire and large
    // only once inflated.
    pf::Data large = Data_Gzip::gzipDeflate(pf::Data(std::vector<uint8_t>(15u * 1024 * 1024, 'v')));
    pf::Array values;
    for (int index = 0; index < 5; ++index)
        values.push_back(
            Value(pf::Dictionary { { "key", String::number(index) }, { "version", "1" }, { "value", large } }));
    answer(getURL, { status(0, std::move(values)) });
    auto p = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
    EXPECT_FALSE(p->finishes()[0].success);
    EXPECT_EQ(p->finishes()[0].code, -1);
    // The limit applies to the response as a whole: four values make 60 MiB and fit, the fifth
    // would make 75 MiB and fails the transaction. Merges already handed over are not taken back,
    // so a processor has to cope with a failed transaction that merged part of its values.
    EXPECT_EQ(p->merges().size(), 4u);
    EXPECT_TRUE(delegate->finished.empty());
}

TEST_F(ControllerTest, HTTP511DisablesAndCancelsEverything)
{
    // Just the outer status is set, so the reaction has to come from the HTTP level, without any
    // output to read.
    answer(getURL, { { { "status", Value(511) } } });
    // The answer waits until both transactions are queued.
    pf::net::StoreService::shared().setHolding(true);
    auto first = processor();
    auto second = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, first);
    controller->scheduleGetTransactionWithKeys({ "b" }, second);
    ASSERT_TRUE(waitUntil([&] {
        size_t pending = 0;
        // The list counts the transaction whose request is in flight as well as the one waiting,
        // hence 2.
        controller->performBlockAndWait([&] { pending = controller->pendingTransactions().size(); });
        return pending == 2;
    }));
    pf::net::StoreService::shared().setHolding(false);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*first) && finishedOnce(*second); }));
    EXPECT_EQ(first->finishes()[0].code, -2005);
    EXPECT_EQ(second->finishes()[0].code, -2005);
    EXPECT_FALSE(controller->isEnabled());
    // The second transaction was ended without having been sent.
    EXPECT_EQ(requests().size(), 1u);

    // The 511 left two separate marks: the controller was disabled and networking was blocked.
    // Enabling it again lifts the first, so the new transaction gets past that check and fails at
    // the clamp with -2004.
    controller->setEnabled(true);
    auto blocked = processor();
    controller->scheduleGetTransactionWithKeys({ "c" }, blocked);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*blocked); }));
    EXPECT_EQ(blocked->finishes()[0].code, -2004);
}

TEST_F(ControllerTest, StoreFailures)
{
    struct Case {
        int64_t storeCode;
        int64_t code;
        bool backsOffSignIn;
    };
    // An error entry stands for a failure of the store operation itself, not an answer of the sync
    // server. Codes 16 and 5 also start the sign-in back-off; an unlisted one such as 99 becomes
    // the general -1 without it.
    for (const auto& c : { Case { 16, -1005, true }, Case { 5, -1006, true }, Case { 99, -1, false } }) {
        SCOPED_TRACE(c.storeCode);
        // Needed for the last case, which expects no sign-in back-off and would otherwise read the
        // one set by the case before it.
        controller->reset();
        answer(getURL, { { { "error", Value(c.storeCode) } } });
        auto p = processor();
        controller->scheduleGetTransactionWithKeys({ "a" }, p);
        ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
        EXPECT_EQ(p->finishes()[0].code, c.code);
        double until = 0;
        controller->performBlockAndWait(
            [&] { until = controller->clampsController()->userCancelledSignInBackOffUntil(); });
        EXPECT_EQ(until != 0, c.backsOffSignIn);
    }
}

TEST_F(ControllerTest, SignedInAccountIsAcceptedWithoutAsking)
{
    signIn(1234, "reader@example.com");
    answer(getURL, { status(0, { Value(entry("a", "3", "v")) }) });
    // Nullopt puts the transaction through the account gate. Nothing has been accepted yet, so the
    // first attempt ends there and sends no request.
    auto p = processor(std::nullopt);
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([&] { return p->finishes().size() == 2 && controller->isIdle(); }));
    // Told of the refused first attempt, then of the success after the default resolution accepted the account.
    EXPECT_EQ(p->finishes()[0].code, -1001);
    EXPECT_TRUE(p->finishes()[1].success);
    EXPECT_EQ(pf::UserDefaults::standard()->stringForKey("GVCloudSync.LastDsid"), String("1234"));
    ASSERT_EQ(requests().size(), 1u);
    // Accepting the account is a local step; the request that follows goes out without
    // authentication.
    EXPECT_FALSE(requests()[0].authenticated);
}

TEST_F(ControllerTest, AuthenticationErrorStatusResendsAuthenticated)
{
    signIn(77, "reader@example.com");
    // The first answer refuses the request and the second accepts it. The processor hears one
    // success: this refusal is handled inside the transaction, unlike the -1001 above, which is
    // reported.
    answer(getURL, { status(-4), status(0) });
    auto p = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
    EXPECT_TRUE(p->finishes()[0].success);
    auto record = requests();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_FALSE(record[0].authenticated);
    EXPECT_TRUE(record[1].authenticated);
}

// A store that answers its authentication error for ever: over ten minutes it is asked once without authentication,
// at once again with it, then 1, 2, 4, 8 and 16 s after each refusal, and then the transaction is given up on
// (-1004) without a resolution, which would start it all over again.
TEST_F(ControllerTest, AStoreThatRefusesEveryAuthenticationIsAskedAFewTimesThenGivenUpOn)
{
    struct Case {
        const char* name;
        std::optional<bool> optIn;
        std::vector<int64_t> codes; // what the processor is told, in order
    };
    const Case cases[] = {
        { "without opt-in", false, { -1004 } },
        // The first try needs the account accepted (-1001), which the default resolution does.
        { "with opt-in", std::nullopt, { -1001, -1004 } },
    };
    // Seconds since the first request, summed from the delays: 0 + 1 = 1, 1 + 2 = 3, 3 + 4 = 7, 7
    // + 8 = 15, 15 + 16 = 31.
    const std::vector<double> expectedOffsets { 0, 0, 1, 3, 7, 15, 31 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so controller, request record, accepted identifier and
        // recorded failures are all renewed. An identifier left in the preferences would let the
        // opt-in case skip its -1001.
        makeController();
        pf::net::StoreService::shared().reset();
        pf::UserDefaults::standard()->removeObject("GVCloudSync.LastDsid");
        delegate->failures.clear();
        signIn(77, "reader@example.com");
        answer(getURL, { status(-4) });
        auto p = processor(c.optIn);
        auto t = controller->scheduleGetTransactionWithKeys({ "a" }, p);
        // The predicate stays false on purpose: the run lasts the full 600 s, long after the last
        // resend at 31 s, so a transaction that started over would show up as extra requests.
        pf::testing::runMainUntil([] { return false; }, 600);

        auto record = requests();
        EXPECT_EQ(record.size(), expectedOffsets.size());
        if (record.size() != expectedOffsets.size()) {
            controller->setEnabled(false); // ends a storm, so that the next case and the tear-down can go on
            waitUntil([&] { return controller->isIdle(); });
            controller->setEnabled(true);
            continue;
        }
        EXPECT_FALSE(record[0].authenticated);
        for (size_t index = 1; index < record.size(); ++index)
            EXPECT_TRUE(record[index].authenticated) << index;
        // The processor is asked for a version once for each request built with this one key, so
        // these times mark the sends. The virtual clock allows them to be compared exactly.
        auto asked = p->askedAt();
        ASSERT_EQ(asked.size(), expectedOffsets.size());
        std::vector<double> offsets;
        for (double at : asked)
            offsets.push_back(at - asked[0]);
        EXPECT_EQ(offsets, expectedOffsets);
        std::vector<int64_t> codes;
        for (const auto& finish : p->finishes())
            codes.push_back(finish.code);
        EXPECT_EQ(codes, c.codes);
        // Seven requests but six counted failures: the refusal of the first, unauthenticated
        // request is not counted.
        EXPECT_EQ(t->authenticationFailureCount(), 6);
        // Only the first refusal of the opt-in case went through the delegate.
        EXPECT_EQ(delegate->failures.size(), c.codes.size() - 1);
        EXPECT_TRUE(controller->isIdle());
        EXPECT_EQ(controller->backgroundTaskIdentifier(), pf::InvalidBackgroundTask);
    }
}

TEST_F(ControllerTest, ACancelWhileAResendWaitsSendsNothingMore)
{
    signIn(77, "reader@example.com");
    answer(getURL, { status(-4) });
    auto p = processor();
    auto t = controller->scheduleGetTransactionWithKeys({ "a" }, p);
    // Unauthenticated, authenticated, then the first resend 1 s later; the next waits 2 s.
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 3; }));
    // No request is in flight at this point, but a resend that waits for its time still counts as
    // work.
    EXPECT_FALSE(controller->isIdle());
    controller->cancelScheduledTransaction(t);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
    EXPECT_EQ(p->finishes()[0].code, -4001);
    // Runs far past the 2 s at which the next resend was due, so a timer that outlived the cancel
    // would be caught by the count below.
    pf::testing::runMainUntil([] { return false; }, 600);
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ControllerTest, CancelledSendsLateAnswerNeverReachesTheNextTransaction)
{
    // Answers go out in request order: "stale" belongs to the first transaction and "fresh" to the
    // second.
    answer(getURL, { status(0, { Value(entry("a", "1", "stale")) }), status(0, { Value(entry("b", "1", "fresh")) }) });
    pf::net::StoreService::shared().setHolding(true);
    auto first = processor();
    auto second = processor();
    auto t1 = controller->scheduleGetTransactionWithKeys({ "a" }, first);
    controller->scheduleGetTransactionWithKeys({ "b" }, second);
    // The first request must really be in flight before the cancel; cancelling a transaction that
    // is still queued would produce no late answer.
    ASSERT_TRUE(waitUntil([] { return pf::net::StoreService::shared().heldRequestCount() == 1; }));
    controller->cancelScheduledTransaction(t1);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*first); }));
    EXPECT_EQ(first->finishes()[0].code, -4001);
    // Both the late answer and the one for the second transaction can now come in. The late one
    // must neither be merged into the second nor bring the first a second report.
    pf::net::StoreService::shared().setHolding(false);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*second) && controller->isIdle(); }));
    EXPECT_TRUE(second->finishes()[0].success);
    auto merges = second->merges();
    ASSERT_EQ(merges.size(), 1u);
    EXPECT_EQ(merges[0].data, "fresh");
    EXPECT_TRUE(first->merges().empty());
    EXPECT_EQ(first->finishes().size(), 1u);
}

TEST_F(ControllerTest, AccountErrorCancelTellsTheOtherTransactionsOnce)
{
    delegate->takeOver = true;
    signIn(5, "five@example.com");
    pf::UserDefaults::standard()->setString("4", "GVCloudSync.LastDsid"); // another account was accepted
    auto optIn = processor(std::nullopt);
    // This one is exempt from the account rules and has no error of its own; it waits behind the
    // failed one.
    auto other = processor(false);
    controller->scheduleGetTransactionWithKeys({ "a" }, optIn);
    controller->scheduleGetTransactionWithKeys({ "b" }, other);
    ASSERT_TRUE(waitUntil([&] { return delegate->failures.size() == 1; }));
    EXPECT_EQ(delegate->failures[0]->code(), -1003);
    // The failed transaction stays current while its error waits for a resolution.
    EXPECT_FALSE(controller->isIdle());

    controller->resolveError(delegate->failures[0], GVCloudSyncController::ResolutionCancel);
    // Cancelling an account error ends the queued transactions too, with the same code -1003. The
    // first was told when it failed and hears nothing more, and the delegate gets no further
    // failure for the other.
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*other) && controller->isIdle(); }));
    // Gives a second report that might still be queued on the main thread the chance to arrive
    // before the counts are checked.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(other->finishes()[0].code, -1003);
    EXPECT_FALSE(other->finishes()[0].success);
    EXPECT_EQ(optIn->finishes().size(), 1u);
    EXPECT_EQ(delegate->failures.size(), 1u);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ControllerTest, RetriedCurrentTransactionIsSentOnce)
{
    delegate->takeOver = true;
    // Status 42 is unknown to the controller and fails with -1; the retry takes the second answer.
    answer(getURL, { status(42), status(0) });
    auto p = processor();
    auto t = controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([&] { return delegate->failures.size() == 1; }));
    EXPECT_EQ(delegate->failures[0]->code(), -1);
    controller->resolveError(delegate->failures[0], GVCloudSyncController::ResolutionRetry);
    ASSERT_TRUE(waitUntil([&] { return p->finishes().size() == 2 && controller->isIdle(); }));
    EXPECT_TRUE(p->finishes()[1].success);
    // One request for each attempt. A third would mean that the transaction had been sent as the
    // current one and again from the queue.
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(delegate->finished, std::vector<GVCloudSyncTransactionRef> { t });
}

TEST_F(ControllerTest, NetworkingBlockedAtHandOverFails)
{
    delegate->takeOver = true;
    signIn(5, "five@example.com");
    pf::UserDefaults::standard()->setString("4", "GVCloudSync.LastDsid");
    auto p = processor(std::nullopt);
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([&] { return delegate->failures.size() == 1; }));
    // While the account error waits for the user, a block comes in; the retry goes straight to sending (no
    // scheduling checks) and cannot hand its operation over.
    controller->performBlockAndWait([&] { controller->clampsController()->setNetworkingBlocked(); });
    // The failure of the retry now goes to the default resolution; if the delegate took it over
    // too, the controller would wait for a resolution and not become idle.
    delegate->takeOver = false;
    controller->resolveError(delegate->failures[0], GVCloudSyncController::ResolutionRetry);
    ASSERT_TRUE(waitUntil([&] { return controller->isIdle(); }));
    ASSERT_EQ(p->finishes().size(), 2u);
    EXPECT_EQ(p->finishes()[0].code, -1003);
    EXPECT_EQ(p->finishes()[1].code, -2004);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ControllerTest, AccountMismatchResolvedThroughTheErrorHandler)
{
    // A delegate that hands account errors to the generic handles, as the engine's users do.
    struct HandlingDelegate : RecordingControllerDelegate {
        std::shared_ptr<GVCloudSyncErrorHandler> handler = GVCloudSyncErrorHandler::initWithGenericHandles();
        // The callback gets a plain reference but the handler wants a shared pointer, so one is
        // kept here. It is weak so that the delegate does not keep the controller alive.
        std::weak_ptr<GVCloudSyncController> controller;
        bool cloudSyncControllerTransactionDidFailWithError(
            GVCloudSyncController& c, const GVCloudSyncErrorRef& error) override
        {
            RecordingControllerDelegate::cloudSyncControllerTransactionDidFailWithError(c, error);
            // Errors without a handle return false and fall back to the controller's default
            // resolution; handled ones return true because the handler resolves them later.
            if (!handler->canHandleError(*error))
                return false;
            handler->handleError(error, controller.lock(), nullptr);
            return true;
        }
    };
    auto handling = std::make_shared<HandlingDelegate>();
    handling->controller = controller;
    controller->setDelegate(handling);
    signIn(5, "five@example.com");
    pf::UserDefaults::standard()->setString("4", "GVCloudSync.LastDsid");
    answer(getURL, { status(0) });
    auto p = processor(std::nullopt);
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    ASSERT_TRUE(waitUntil([] { return pf::AlertView::visibleAlerts().size() == 1; }));
    EXPECT_TRUE(requests().empty());
    // Button 1 accepts the new account: the stored identifier changes from "4" to "5" and the
    // transaction is retried.
    pf::AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(waitUntil([&] { return p->finishes().size() == 2 && controller->isIdle(); }));
    EXPECT_TRUE(p->finishes()[1].success);
    EXPECT_EQ(pf::UserDefaults::standard()->stringForKey("GVCloudSync.LastDsid"), String("5"));
    ASSERT_EQ(requests().size(), 1u);
    // After a mismatch the retry goes out authenticated, unlike the first acceptance of an
    // account, whose request is sent without it.
    EXPECT_TRUE(requests()[0].authenticated);
}

// One row of the resolution table: where the first transaction fails, which resolution the test
// picks, and what both transactions and the store should have seen by the end.
struct ResolutionCase {
    const char* name;
    bool accountError; // -1001 at the gate, else an unknown status (-1) from the server
    // Matches the controller's resolution values as the rows use them: 0 default, 1 retry, 2
    // cancel.
    int32_t resolution;
    size_t getRequests, setRequests;
    std::vector<int64_t> firstFinishes; // 0: success
    std::vector<int64_t> secondFinishes;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const ResolutionCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in Test a second time.
class ResolutionTable : public ControllerTest, public ::testing::WithParamInterface<ResolutionCase> { };

TEST_P(ResolutionTable, DecidesWhatHappensToTheTransactions)
{
    const auto& c = GetParam();
    delegate->takeOver = true;
    signIn(5, "five@example.com");
    // Storing the signed-in identifier as accepted lets the first transaction through the gate, so
    // its failure comes from the server's status 42 instead.
    if (!c.accountError)
        pf::UserDefaults::standard()->setString("5", "GVCloudSync.LastDsid");
    if (c.accountError)
        answer(getURL, { status(0) });
    else
        answer(getURL, { status(42), status(0) });
    answer(setURL, { status(0) });
    auto first = processor(std::nullopt);
    // The second transaction goes to the set URL and needs no opt-in, so what becomes of it shows
    // whether a resolution reaches beyond the failed transaction.
    auto second = processor(false);
    second->data["b"] = bytes("value");
    controller->scheduleGetTransactionWithKeys({ "a" }, first);
    controller->scheduleSetTransactionWithKeys({ "b" }, second);
    ASSERT_TRUE(waitUntil([&] { return delegate->failures.size() == 1; }));
    controller->resolveError(delegate->failures[0], c.resolution);
    ASSERT_TRUE(waitUntil([&] { return controller->isIdle(); }));
    pf::testing::runMainUntilIdle();

    size_t gets = 0, sets = 0;
    // Get and set use different URLs, which is enough to count their requests apart.
    for (const auto& request : requests())
        (request.url == getURL ? gets : sets)++;
    EXPECT_EQ(gets, c.getRequests);
    EXPECT_EQ(sets, c.setRequests);
    auto codes = [](const RecordingProcessor& p) {
        std::vector<int64_t> result;
        for (const auto& finish : p.finishes())
            result.push_back(finish.success ? 0 : finish.code);
        return result;
    };
    EXPECT_EQ(codes(*first), c.firstFinishes);
    EXPECT_EQ(codes(*second), c.secondFinishes);
    // The resolution itself must not produce another failure for the delegate, not even where it
    // ends the second transaction.
    EXPECT_EQ(delegate->failures.size(), 1u);
}

// Cancel reaches differently far: after an account error it ends the second transaction as well,
// with -1001 and no requests, while after a server error the set is still sent. Default retries an
// account error but gives up on a server error, so OtherDefault has one get and OtherRetry two.
// The last argument uses the names as test names, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Resolutions, ResolutionTable,
    ::testing::Values(ResolutionCase { "AccountDefault", true, 0, 1, 1, { -1001, 0 }, { 0 } },
        ResolutionCase { "AccountRetry", true, 1, 1, 1, { -1001, 0 }, { 0 } },
        ResolutionCase { "AccountCancel", true, 2, 0, 0, { -1001 }, { -1001 } },
        ResolutionCase { "OtherDefault", false, 0, 1, 1, { -1 }, { 0 } },
        ResolutionCase { "OtherRetry", false, 1, 2, 1, { -1, 0 }, { 0 } },
        ResolutionCase { "OtherCancel", false, 2, 1, 1, { -1 }, { 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, ServerOutputIsLoggedAsPrivate)
{
    GVInitializeLogCategories();
    pf::testing::LogCapture capture;
    // The two statuses take different logging paths: -3 is the generic error and 77 an unknown
    // one. The 77 also serves as a marker to look for in the captured text.
    answer(getURL, { status(-3), status(77) });
    auto first = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, first);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*first) && controller->isIdle(); }));
    // Status -3 leaves a back-off of 10 s, which would refuse the second transaction before it
    // reached the server.
    controller->reset();
    auto second = processor();
    controller->scheduleGetTransactionWithKeys({ "b" }, second);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*second) && controller->isIdle(); }));
    EXPECT_TRUE(capture.contains("CloudSync generic error {<private>}"));
    EXPECT_TRUE(capture.contains("Cloudsync Error {<private>}"));
    // The placeholder in the two expected messages is not proof enough; the loop makes sure that
    // the value did not slip into another message.
    for (const auto& message : capture.messages())
        EXPECT_EQ(message.utf8().find("77"), std::string::npos) << message.utf8();
}

TEST_F(ControllerTest, BackgroundTaskIsHeldWhileARequestRuns)
{
    auto application = pf::Application::sharedApplication();
    // The application object is shared by the process, so the test compares with the count at the
    // start and does not assume 0.
    size_t before = application->openBackgroundTaskCount();
    answer(getURL, { status(0) });
    pf::net::StoreService::shared().setHolding(true);
    auto p = processor();
    controller->scheduleGetTransactionWithKeys({ "a" }, p);
    // The held request keeps the transaction running, so the background task can be inspected
    // while it is needed.
    ASSERT_TRUE(waitUntil([] { return pf::net::StoreService::shared().heldRequestCount() == 1; }));
    EXPECT_EQ(application->openBackgroundTaskCount(), before + 1);
    pf::BackgroundTaskIdentifier held = pf::InvalidBackgroundTask;
    controller->performBlockAndWait([&] { held = controller->backgroundTaskIdentifier(); });
    EXPECT_TRUE(application->isBackgroundTaskOpen(held));
    pf::net::StoreService::shared().setHolding(false);
    ASSERT_TRUE(waitUntil([&] { return finishedOnce(*p) && controller->isIdle(); }));
    EXPECT_EQ(application->openBackgroundTaskCount(), before);
    // Besides ending the task, the controller has to drop its identifier, so that it does not go
    // on pointing to a task that is closed.
    controller->performBlockAndWait([&] { held = controller->backgroundTaskIdentifier(); });
    EXPECT_EQ(held, pf::InvalidBackgroundTask);
}

TEST_F(ControllerTest, ChangingTheServerResetsTheClamps)
{
    controller->performBlockAndWait([&] { controller->clampsController()->backOffForTimeInterval(100); });
    // Setting an equal URL has to keep the 100 s back-off; if it were cleared here, repeating the
    // setup would lift the clamps.
    controller->setDefaultGetURL(getURL); // unchanged: nothing happens
    double until = 0;
    controller->performBlockAndWait([&] { until = controller->clampsController()->backOffUntil(); });
    EXPECT_NE(until, 0);
    // A back-off belongs to the server that asked for it, so a different URL starts without one.
    controller->setDefaultGetURL(pf::URL::fromString("https://other.example/get"));
    controller->performBlockAndWait([&] { until = controller->clampsController()->backOffUntil(); });
    EXPECT_EQ(until, 0);
}

} // namespace
