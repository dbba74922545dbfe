/*
 * Drives store operations against the shared StoreService, loaded with a scripted scenario, and
 * checks both what the delegate hears and what the service recorded about the requests.
 * operationFor builds a ready operation, start() runs it, and the callbacks append to one list
 * that is compared whole. The service keeps its scenario and record between operations, so the
 * fixture resets it around its tests. The account test needs no service and uses the store
 * directly.
 */
#include "platform/net/StoreOperation.h"

#include "platform/net/AccountStore.h"
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

using namespace pf;
using namespace pf::net;

namespace {

// Callbacks of different kinds go into one list, so a comparison also checks their order, such as
// a response before its output.
class RecordingDelegate : public StoreURLOperationDelegate {
public:
    void operationDidReceiveResponse(StoreURLOperation&, const HTTPURLResponse& response) override
    {
        calls.push_back("response " + std::to_string(response.statusCode));
    }
    void operationFinishedWithOutput(StoreURLOperation&, const Value& output) override
    {
        // This status comes from the output dictionary, not from the HTTP response. With no such
        // key the text is "(null)", as for the scripted 511 answer, which has no output.
        calls.push_back("output " + output.dictionaryValue()["status"].description().utf8());
    }
    void operationFailedWithError(StoreURLOperation&, const ErrorRef& error) override
    {
        calls.push_back("error " + std::to_string(error->code()));
    }
    std::vector<std::string> calls;
};

std::shared_ptr<StoreURLOperation> operationFor(const URL& url, const std::shared_ptr<RecordingDelegate>& delegate)
{
    StoreURLRequest request { url, "POST", Dictionary { { "Content-Type", "text/xml" } },
        PropertyList::dataFromValue(Dictionary { { "domain", "d" } }, PropertyList::Format::XML) };
    auto operation = std::make_shared<StoreURLOperation>();
    operation->setRequestProperties(std::make_shared<StoreRequestProperties>(std::move(request)));
    operation->setDelegate(delegate);
    return operation;
}

class StoreServiceTest : public ::testing::Test {
protected:
    // A scenario or record left by an earlier test would change the answers and the record counts
    // checked here.
    void SetUp() override { StoreService::shared().reset(); }
    void TearDown() override { StoreService::shared().reset(); }
};

TEST_F(StoreServiceTest, AnswersFromTheScenarioOnePerCallLastRepeating)
{
    URL url = URL::fromString("https://store.example/a");
    // The key is the request's URL and the array holds its answers in call order, each either a
    // status with optional output or an error.
    StoreService::shared().apply(Dictionary { { "https://store.example/a",
        Array { Value(Dictionary { { "status", Value(200) }, { "output", Dictionary { { "status", Value(1198) } } } }),
            Value(Dictionary { { "status", Value(511) } }), Value(Dictionary { { "error", Value(16) } }) } } });
    auto delegate = std::make_shared<RecordingDelegate>();
    for (int call = 0; call < 4; ++call)
        operationFor(url, delegate)->start();
    operationFor(URL::fromString("https://store.example/unknown"), delegate)->start();
    // Four calls meet three entries: 200 with output 1198, 511 without output, error 16, then
    // error 16 again because the last entry repeats. A URL outside the scenario gets a 404
    // response followed by error 404.
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> { "response 200", "output 1198", "response 511", "output (null)", "error 16",
            "error 16", "response 404", "error 404" }));

    auto record = StoreService::shared().record();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[0].method, String("POST"));
    EXPECT_EQ(record[0].contentType, String("text/xml"));
    // The request was sent as XML property list bytes, yet the record gives its body back as a
    // dictionary.
    EXPECT_EQ(record[0].body.dictionaryValue()["domain"], Value("d"));
    EXPECT_FALSE(record[0].authenticated);
}

TEST_F(StoreServiceTest, RecordsAuthentication)
{
    auto operation = operationFor(URL::fromString("https://store.example/b"), std::make_shared<RecordingDelegate>());
    operation->setAuthenticationContext(std::make_shared<StoreAuthenticationContext>(7, 1));
    operation->start();
    ASSERT_EQ(StoreService::shared().record().size(), 1u);
    EXPECT_TRUE(StoreService::shared().record()[0].authenticated);
}

TEST(AccountStore, SignsInAndOut)
{
    auto store = AccountStore::defaultStore();
    store->setActiveAccount(std::make_shared<StoreAccount>(99, "a@example.com"));
    ASSERT_TRUE(store->activeAccount());
    EXPECT_EQ(store->activeAccount()->uniqueIdentifier(), 99u);
    EXPECT_EQ(store->activeAccount()->accountName(), String("a@example.com"));
    // A null account is how the store signs out.
    store->setActiveAccount(nullptr);
    EXPECT_FALSE(store->activeAccount());
}

} // namespace
