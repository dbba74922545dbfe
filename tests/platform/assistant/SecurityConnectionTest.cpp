/*
 * Checks a connection that turns bytes into keyed tokens and back, under a key that a JSON
 * scenario may set. Requests go either through processData, which answers later on the
 * connection's own queue, or through the static transform, which returns its result at once.
 * Scenario, request record and answer count belong to the class and not to one connection, so the
 * fixture resets them around each test. Time is virtual: a scripted delay passes while the main
 * queue is run.
 */
#include "platform/assistant/SecurityConnection.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/JSONReader.h"

#include <atomic>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <thread>
#include <vector>

namespace {

using pf::SecurityConnection;

class SecurityConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        SecurityConnection::reset();
    }
    void TearDown() override
    {
        // The condition never holds, so answers still under way get up to 20 s of virtual time to
        // arrive before the scenario and the virtual clock are taken away.
        pf::testing::runMainUntil([] { return false; }, 20);
        SecurityConnection::reset();
        pf::Clock::setReal();
    }

    static void configure(const char* json)
    {
        pf::ErrorRef error;
        // A fatal assertion needs a function that returns void, and it leaves only this helper:
        // the calling test is marked as failed but goes on.
        ASSERT_TRUE(SecurityConnection::configure(pf::JSONReader::read(json), &error))
            << (error ? error->localizedDescription().utf8() : "");
    }

    // Held jointly by the waiting test and the callback, since the wait can end before the
    // callback has run.
    struct Answer {
        std::atomic<bool> arrived { false };
        double at { 0 };
        std::string queue;
        pf::Data data;
        pf::ErrorRef error;
    };
    // Sends one request on a fresh connection and waits for at most 20 s of virtual time. The
    // result is never a null pointer: with no connection, or no answer in time, arrived stays
    // false.
    static std::shared_ptr<Answer> process(const pf::Data& data, int32_t procedure)
    {
        auto connection = SecurityConnection::create();
        auto answer = std::make_shared<Answer>();
        if (!connection)
            return answer;
        double start = pf::Clock::monotonic();
        connection->processData(data, procedure, [answer, start](const pf::Data& result, pf::ErrorRef error) {
            answer->queue = pf::dispatch::Queue::currentLabel();
            answer->at = pf::Clock::monotonic() - start;
            answer->data = result;
            answer->error = error;
            // Set last: the waiter reads the plain fields above only after it has seen this flag,
            // and the atomic store makes them visible to its thread.
            answer->arrived = true;
        });
        pf::testing::runMainUntil([answer] { return answer->arrived.load(); }, 20);
        return answer;
    }
};

TEST_F(SecurityConnectionTest, TokensRoundTripOnTheConnectionsQueue)
{
    auto uid = pf::Data::fromBytes("AA:BB:CC:DD:EE:FF-airplay");
    auto encoded = process(uid, SecurityConnection::Encode);
    ASSERT_TRUE(encoded->arrived);
    EXPECT_EQ(encoded->queue, "assistant.security-connection");
    EXPECT_NE(encoded->data, uid);
    EXPECT_EQ(encoded->data.view().find("airplay"), std::string_view::npos);
    // A second connection gives the same token for the same input, so the encoding adds nothing
    // random. With the decoding below that makes three requests on three connections, all in the
    // one record.
    EXPECT_EQ(process(uid, SecurityConnection::Encode)->data, encoded->data);
    EXPECT_EQ(process(encoded->data, SecurityConnection::Decode)->data, uid);
    EXPECT_EQ(SecurityConnection::record().size(), 3u);
}

TEST_F(SecurityConnectionTest, AlteredShortForeignOrUnknownInputFails)
{
    configure(R"({ "key": "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3" })");
    auto token = SecurityConnection::transform(pf::Data::fromBytes("kitchen"), SecurityConnection::Encode);
    auto altered = token.vector();
    // A single flipped bit in the last byte is enough for the token to be refused.
    altered.back() ^= 1;
    pf::ErrorRef error;
    EXPECT_TRUE(SecurityConnection::transform(pf::Data(altered), SecurityConnection::Decode, &error).isNull());
    EXPECT_EQ(error->code(), SecurityConnection::MalformedToken);
    // Five bytes cannot hold even the 16-byte tag that starts a token.
    EXPECT_TRUE(SecurityConnection::transform(pf::Data::fromBytes("short"), SecurityConnection::Decode).isNull());
    // The token is still valid under the current key, so only the procedure number can cause this
    // failure; its code replaces the MalformedToken left in error.
    EXPECT_TRUE(SecurityConnection::transform(token, 3, &error).isNull());
    EXPECT_EQ(error->code(), SecurityConnection::UnknownProcedure);

    configure(R"({ "key": "ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4" })");
    EXPECT_TRUE(SecurityConnection::transform(token, SecurityConnection::Decode).isNull());
    // Without a configured key the process has its own random one.
    SecurityConnection::reset();
    EXPECT_TRUE(SecurityConnection::transform(token, SecurityConnection::Decode).isNull());
}

TEST_F(SecurityConnectionTest, ScenarioMakesItAbsentSilentFailingOrSlow)
{
    auto data = pf::Data::fromBytes("uid");
    configure(R"({ "present": false })");
    EXPECT_FALSE(SecurityConnection::create());
    configure(R"({ "answers": "silent" })");
    EXPECT_FALSE(process(data, SecurityConnection::Encode)->arrived);
    configure(R"({ "answers": "fail" })");
    auto failed = process(data, SecurityConnection::Encode);
    EXPECT_TRUE(failed->data.isNull());
    EXPECT_EQ(failed->error->code(), SecurityConnection::ProcessingFailed);
    // A scenario replaces the one before it as a whole: this request succeeds because the earlier
    // "fail" is gone, not merged with the delay.
    configure(R"({ "delay": 2.5 })");
    auto slow = process(data, SecurityConnection::Encode);
    EXPECT_NEAR(slow->at, 2.5, 1e-9);
    EXPECT_FALSE(slow->error);

    // Refused are a bad key, an unknown word for answers, and an array where a dictionary is
    // needed; each must also fill in the error.
    for (auto* invalid : { R"({ "key": "c2hvcnQ=" })", R"({ "answers": "sometimes" })", "[]" }) {
        pf::ErrorRef error;
        EXPECT_FALSE(SecurityConnection::configure(pf::JSONReader::read(invalid), &error)) << invalid;
        EXPECT_TRUE(error);
    }
}

// A token's first 16 bytes are the HMAC-SHA256 of the label 1 and the input under the key: the one-shot digest of
// the library gives the same bytes, whichever thread asks and however many ask at once.
TEST_F(SecurityConnectionTest, TokensCarryTheHMACOfTheirInputOnEveryThread)
{
    // Must be the same key as the Base64 text configured below, or each comparison of tags fails.
    const std::string key = "0123456789abcdef01234567";
    configure(R"({ "key": "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3" })");
    auto expectedTag = [&](const std::string& plain) {
        std::string message = "\x01" + plain;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), digest, &length);
        // SHA-256 gives 32 bytes, of which a token carries the first half.
        return std::vector<uint8_t>(digest, digest + 16);
    };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop goes on changing it; the other locals are
        // shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::string plain = "device-" + std::to_string(t) + "-" + std::to_string(i);
                auto token = SecurityConnection::transform(pf::Data::fromBytes(plain), SecurityConnection::Encode);
                auto bytes = token.vector();
                // The size is tested first, so that begin() + 16 stays within the token.
                // Mismatches are only counted here and judged once, after the join.
                if (bytes.size() < 16 || std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16) != expectedTag(plain)
                    || SecurityConnection::transform(token, SecurityConnection::Decode) != pf::Data::fromBytes(plain))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SecurityConnectionTest, AnInvalidatedConnectionAnswersNothingMore)
{
    configure(R"({ "delay": 1 })");
    auto connection = SecurityConnection::create();
    ASSERT_TRUE(connection);
    std::atomic<int> answers { 0 };
    for (int i = 0; i < 3; ++i)
        connection->processData(pf::Data::fromBytes("kitchen"), SecurityConnection::Encode,
            [&](const pf::Data&, pf::ErrorRef) { ++answers; });
    // No virtual time has passed since the requests, so their answers, due after 1 s, are all
    // still pending; the run of 5 s below goes well past that moment.
    connection->invalidate();
    pf::testing::runMainUntil([] { return false; }, 5);
    EXPECT_EQ(answers.load(), 0);
    EXPECT_EQ(SecurityConnection::answerCount(), 0u);
    EXPECT_EQ(SecurityConnection::record().size(), 3u) << "the requests themselves were received";
}

} // namespace
