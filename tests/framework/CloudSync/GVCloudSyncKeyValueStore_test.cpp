/*
 * Runs the key-value store against canned server answers and inspects both what it sent and what
 * it reported. Each test sets answers for the get or set URL, calls the store with a recording
 * completion block, waits for the result, and then reads the recorded requests. The store reaches
 * the service through a controller, whose clamps and delegate the later tests use to delay or
 * refuse transactions. Completions are collected under a lock, and a test must wait for them
 * before it looks at the results.
 */
#include "CloudSyncFixture.h"
#include "framework/CloudSync/GVCloudSyncKeyValueStore.h"
#include "platform/foundation/Exception.h"

using namespace cloudsync;
using pf::String;
using pf::Value;

namespace {

// Separate URLs let gets and sets have their own answers and be told apart in the request record.
const pf::URL getURL = pf::URL::fromString("https://sync.example/get");
const pf::URL setURL = pf::URL::fromString("https://sync.example/set");

class KeyValueStoreTest : public CloudSyncTest {
protected:
    // The optional keeps "no values at all" apart from an empty dictionary; several tests depend
    // on that difference.
    struct Completion {
        bool success;
        std::optional<pf::Dictionary> values;
    };

    void SetUp() override
    {
        CloudSyncTest::SetUp();
        // The account was accepted before: the store's transactions are opt-in ones.
        signIn(1234, "reader@example.com");
        // The same number as the account signed in above, stored as text.
        pf::UserDefaults::standard()->setString("1234", "GVCloudSync.LastDsid");
        controller = GVCloudSyncController::create();
        // The store's calls name neither a URL nor a domain, so these defaults must be in place
        // before the first call. They show up again in the recorded requests.
        controller->setDefaultGetURL(getURL);
        controller->setDefaultSetURL(setURL);
        controller->setDefaultDomain("prefs");
        store = std::make_shared<GVCloudSyncKeyValueStore>(controller);
    }
    // The recorder blocks point into this object, so outstanding work has to end before the
    // fixture goes away: first the controller's transactions, then its operation queue, and the
    // shared teardown last.
    void TearDown() override
    {
        waitUntil([&] { return controller->isIdle(); });
        controller->operationQueue()->waitUntilAllOperationsAreFinished(10);
        CloudSyncTest::TearDown();
    }
    // The block captures the fixture itself and must not be called after the fixture is destroyed.
    GVCloudSyncKeyValueStore::CompletionBlock recorder()
    {
        return [this](bool success, const std::optional<pf::Dictionary>& values) {
            std::lock_guard lock(m_lock);
            m_completions.push_back({ success, values });
        };
    }
    // Returns a copy, so a test can look through the results without holding the lock.
    std::vector<Completion> completions()
    {
        std::lock_guard lock(m_lock);
        return m_completions;
    }
    // Answers false if the limit runs out first, so callers wrap it in ASSERT_TRUE and stop there
    // instead of reading missing results. The limit must stay well above the 3 s clamp tested
    // below.
    static bool waitUntil(const std::function<bool()>& predicate) { return pf::testing::runMainUntil(predicate, 30); }
    static std::vector<pf::net::StoreRequestRecord> requests() { return pf::net::StoreService::shared().record(); }
    // The result refers into the record, so the record has to outlive it; callers keep the
    // requests in a local variable.
    static const pf::Array& sentKeys(const pf::net::StoreRequestRecord& record)
    {
        return record.body.dictionaryValue()["keys"].arrayValue();
    }

    std::shared_ptr<GVCloudSyncController> controller;
    std::shared_ptr<GVCloudSyncKeyValueStore> store;
    std::mutex m_lock;
    std::vector<Completion> m_completions;
};

TEST_F(KeyValueStoreTest, SetThenGetEndToEnd)
{
    pf::net::StoreService::shared().setAnswers(setURL, { { { "output", pf::Dictionary { { "status", Value(0) } } } } });
    store->setData(bytes("volume=7"), "settings", recorder());
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 1; }));
    EXPECT_TRUE(completions()[0].success);
    ASSERT_TRUE(completions()[0].values);
    // The answer carried only a status, so the data handed back is the data that was passed in,
    // uncompressed.
    EXPECT_EQ((*completions()[0].values)["settings"].dataValue(), bytes("volume=7"));

    auto record = requests();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].url, setURL);
    EXPECT_EQ(record[0].contentType, String("text/xml; charset=UTF-8"));
    EXPECT_EQ(record[0].body.dictionaryValue()["domain"], Value("prefs"));
    const pf::Dictionary& sent = sentKeys(record[0]).at(0).dictionaryValue();
    EXPECT_EQ(sent["key"], Value("settings"));
    // A key with no known server version is set with "1", sent as text and not as a number.
    EXPECT_EQ(sent["since-version"], Value("1"));
    // The value travels gzipped and has to be inflated before it can be compared.
    EXPECT_EQ(Data_Gzip::gzipInflate(sent["value"].dataValue()), bytes("volume=7"));

    // The server gives back what was stored.
    pf::net::StoreService::shared().setAnswers(getURL,
        { { { "output",
            pf::Dictionary {
                { "status", Value(0) }, { "values", pf::Array { Value(entry("settings", "2", "volume=7")) } } } } } });
    store->dataForKeys({ "settings", "missing" }, recorder());
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 2; }));
    EXPECT_TRUE(completions()[1].success);
    ASSERT_TRUE(completions()[1].values);
    // Both keys are asked for, but the server knows one. The other is simply left out of the
    // values and doesn't turn the get into a failure.
    EXPECT_EQ(completions()[1].values->size(), 1u);
    EXPECT_EQ((*completions()[1].values)["settings"].dataValue(), bytes("volume=7"));
    record = requests();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(sentKeys(record[1]).size(), 2u);
    // A get asks from version "0", where the set of the same key sent "1".
    EXPECT_EQ(sentKeys(record[1]).at(0).dictionaryValue()["since-version"], Value("0"));
}

TEST_F(KeyValueStoreTest, GetOfUnknownKeysCompletesWithoutValues)
{
    pf::net::StoreService::shared().setAnswers(getURL, { { { "output", pf::Dictionary { { "status", Value(0) } } } } });
    store->dataForKey("nothing-here", recorder());
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 1; }));
    EXPECT_TRUE(completions()[0].success);
    // Success without values: an answer lacking the "values" entry gives no dictionary, not an
    // empty one.
    EXPECT_FALSE(completions()[0].values.has_value());
}

TEST_F(KeyValueStoreTest, MismatchResendsWithTheServersVersions)
{
    // The answers are used in order: the first refuses the set with status 1198 and lists the
    // server's entries, the second accepts the resend.
    pf::net::StoreService::shared().setAnswers(setURL,
        { { { "output",
              pf::Dictionary { { "status", Value(1198) },
                  { "values",
                      pf::Array { Value(entry("a", "41", "theirs")), Value(entry("b", "9", "theirs too")) } } } } },
            { { "output", pf::Dictionary { { "status", Value(0) } } } } });
    store->setDataAndKeysFromDictionary(
        pf::Dictionary { { "a", bytes("mine") }, { "b", bytes("mine too") } }, recorder());
    // Two requests go out but the caller hears once, after the resend.
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 1; }));
    EXPECT_TRUE(completions()[0].success);
    // The local data wins; the server's "theirs" serves only to supply the version and is not
    // reported.
    EXPECT_EQ((*completions()[0].values)["a"].dataValue(), bytes("mine"));

    auto record = requests();
    ASSERT_EQ(record.size(), 2u);
    std::vector<std::string> first, second;
    for (const auto& node : sentKeys(record[0]))
        first.push_back(node.dictionaryValue()["since-version"].stringValue().utf8());
    for (const auto& node : sentKeys(record[1])) {
        second.push_back(node.dictionaryValue()["since-version"].stringValue().utf8());
        EXPECT_NE(
            Data_Gzip::gzipInflate(node.dictionaryValue()["value"].dataValue()).view().find("mine"), std::string::npos);
    }
    EXPECT_EQ(first, (std::vector<std::string> { "1", "1" }));
    // Each key takes its own version from the refusal: "a" goes from 1 to 41 and "b" from 1 to 9.
    // Sending 1 again would repeat the mismatch.
    EXPECT_EQ(second, (std::vector<std::string> { "41", "9" }));
}

TEST_F(KeyValueStoreTest, NilDataSetsNothingAndCompletes)
{
    // Null data leaves nothing to send, so no request is made, yet the completion block still has
    // to run or the caller would wait for ever.
    store->setData(pf::Data(), "k", recorder());
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 1; }));
    EXPECT_TRUE(completions()[0].success);
    EXPECT_FALSE(completions()[0].values.has_value());
    EXPECT_TRUE(requests().empty());
}

TEST_F(KeyValueStoreTest, RateLimitedSetIsRetriedAfterTheClamp)
{
    pf::net::StoreService::shared().setAnswers(setURL, { { { "output", pf::Dictionary { { "status", Value(0) } } } } });
    for (int index = 0; index < 10; ++index)
        store->setData(bytes("v"), "k", recorder());
    // The ten allowed sets must be finished before the clock is read, so that only the eleventh is
    // timed.
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 10; }));
    double start = pf::Clock::now();
    store->setData(bytes("v"), "k", recorder());
    // Refused for the rest of the 3 s window, then sent after about 1.01 times that.
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 11; }));
    // Eleven and not twelve: the refused attempt never reached the service.
    EXPECT_EQ(requests().size(), 11u);
    // A full window gives 1.01 * 3 = 3.03 s, which lies between the bounds. Time the first ten
    // sets take from the window shortens the wait, and the lower bound leaves room for only about
    // 0.03 s of it.
    EXPECT_GE(pf::Clock::now() - start, 3.0);
    EXPECT_LE(pf::Clock::now() - start, 3.1);
}

TEST_F(KeyValueStoreTest, NetworkingBlockIsRetriedEveryHalfSecond)
{
    // Counts how often the controller asks about scheduling. Returning no value leaves the
    // decision to the controller, so counting doesn't change the outcome. The counter is atomic
    // because it is read by the waiting test while the controller updates it.
    struct Counting : GVCloudSyncControllerDelegate {
        std::atomic<int> attempts { 0 };
        std::optional<bool> cloudSyncControllerShouldScheduleTransaction(
            GVCloudSyncController&, const GVCloudSyncTransactionRef&) override
        {
            ++attempts;
            return std::nullopt;
        }
    };
    auto counting = std::make_shared<Counting>();
    controller->setDelegate(counting);
    // The clamps are changed inside a controller block, and waiting for it ensures that the block
    // is in force before the get is made.
    controller->performBlockAndWait([&] { controller->clampsController()->setNetworkingBlocked(); });
    pf::net::StoreService::shared().setAnswers(getURL, { { { "output", pf::Dictionary { { "status", Value(0) } } } } });
    double start = pf::Clock::now();
    store->dataForKey("k", recorder());
    ASSERT_TRUE(waitUntil([&] { return counting->attempts >= 5; }));
    // The first attempt comes at once and four more follow at 0.5 s steps, so the fifth is seen at
    // 4 * 0.5 = 2.0 s.
    EXPECT_NEAR(pf::Clock::now() - start, 2.0, 0.01);
    // A blocked attempt is not reported as a failure; the caller hears nothing until the get goes
    // through.
    EXPECT_TRUE(completions().empty());
    controller->performBlockAndWait([&] { controller->clampsController()->clearNetworkingBlocked(); });
    ASSERT_TRUE(waitUntil([&] { return completions().size() == 1; }));
    EXPECT_TRUE(completions()[0].success);
    // None of the blocked attempts produced a request; only the one after clearing did.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(KeyValueStoreTest, AccountErrorsEndSilently)
{
    // A delegate that answers every failure with "cancel", as a user declining the alert would.
    struct Cancelling : GVCloudSyncControllerDelegate {
        std::vector<int64_t> codes;
        bool cloudSyncControllerTransactionDidFailWithError(
            GVCloudSyncController& c, const GVCloudSyncErrorRef& error) override
        {
            codes.push_back(error->code());
            c.resolveError(error, GVCloudSyncController::ResolutionCancel);
            return true;
        }
    };
    auto cancelling = std::make_shared<Cancelling>();
    controller->setDelegate(cancelling);
    // This must follow the setup, which stored the last account. With that number still stored,
    // the missing account is reported as logged out, -1002, and not as no account, -1001.
    pf::net::AccountStore::defaultStore()->setActiveAccount(nullptr); // signed out since the acceptance
    store->dataForKey("k", recorder());
    // No completion will come to wait for, so the test waits for the recorded failure and an idle
    // controller instead.
    ASSERT_TRUE(waitUntil([&] { return cancelling->codes.size() == 1 && controller->isIdle(); }));
    // Lets pending main work run first, so that a late completion would be seen by the checks
    // below.
    pf::testing::runMainUntilIdle();
    // A single code also shows that the cancelled get was not tried again.
    EXPECT_EQ(cancelling->codes, std::vector<int64_t> { -1002 });
    EXPECT_TRUE(completions().empty());
    EXPECT_TRUE(requests().empty());
}

// Needs no fixture, since construction without a controller throws before any account or service
// is used.
TEST(GVCloudSyncKeyValueStore, NeedsItsController)
{
    EXPECT_THROW(GVCloudSyncKeyValueStore(), pf::Exception);
}

} // namespace
