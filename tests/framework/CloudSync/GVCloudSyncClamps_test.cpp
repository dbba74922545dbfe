/*
 * Checks the two gates a transaction passes before it is sent: the clamps, which refuse by time
 * and rate, and the account check, which compares the accepted identifier with the signed-in
 * account. The tests call both controllers directly and move the virtual clock by hand, so limits
 * of a second or a year are tested at their edges without waiting. A refusal is read from its
 * error code and, where the end of the clamp is known, from its retry seconds. The opt-in answer
 * of the processor decides whether the account-related clamps and checks apply at all.
 */
#include "CloudSyncFixture.h"
#include "framework/CloudSync/GVCloudSyncClampsController.h"
#include "framework/CloudSync/GVCloudSyncStoreAuthenticationController.h"
#include "platform/foundation/Format.h"

using namespace cloudsync;
using pf::String;

namespace {

class ClampsTest : public CloudSyncTest {
protected:
    // Type and key count are parameters because the rate limit counts by them. Leaving optIn at
    // nullopt makes the transaction subject to the account rules just as true does; an explicit
    // false exempts it.
    GVCloudSyncTransactionRef transaction(
        int32_t type = 1, size_t keyCount = 1, std::optional<bool> optIn = std::nullopt)
    {
        auto processor = std::make_shared<RecordingProcessor>();
        processor->optIn = optIn;
        std::vector<String> keys;
        for (size_t index = 0; index < keyCount; ++index)
            keys.push_back(pf::format("k%zu", index));
        auto made = std::make_shared<GVCloudSyncTransaction>(type, "d", pf::URL::fromString("https://h/"), keys);
        made->setProcessor(processor);
        return made;
    }
    // Schedules like the controller: a check, then a hit when accepted.
    bool accept(const GVCloudSyncTransactionRef& t, GVCloudSyncErrorRef* error = nullptr)
    {
        if (!clamps.canScheduleTransaction(t, error))
            return false;
        // The check by itself counts nothing. Without this call the rate limit would not fill up,
        // and a refused transaction leaves no hit.
        clamps.setTimestampForTransaction(t);
        return true;
    }

    GVCloudSyncClampsController clamps;
};

// Ten hits land at 0.0 to 0.9 s and the clock then stands at 1.0, so the eleventh is refused with
// 3 - 1.0 = 2 s to wait. That wait is measured from the first hit, not from the last.
TEST_F(ClampsTest, RateLimitTenWithinThreeSeconds)
{
    for (int index = 0; index < 10; ++index) {
        EXPECT_TRUE(accept(transaction())) << index;
        pf::Clock::advance(0.1);
    }
    GVCloudSyncErrorRef error;
    EXPECT_FALSE(accept(transaction(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -2002);
    EXPECT_NEAR(error->retrySeconds(), 3 - 1.0, 1e-6);
    // Another key count is another kind.
    EXPECT_TRUE(accept(transaction(1, 2)));
    EXPECT_TRUE(accept(transaction(2, 1)));
    // The counter's key is type, processor class name and number of keys, so the two acceptances
    // above went to counters of their own.
    EXPECT_EQ(GVCloudSyncClampsController::hitKeyForTransaction(*transaction(2, 3)), String("2-RecordingProcessor-3"));
    // The clock is now at 3.1 s, past the window opened by the first hit. The count starts over at
    // 1, although the hits from 0.2 to 0.9 s are less than three seconds old: the window is fixed,
    // not sliding.
    pf::Clock::advance(2.1);
    EXPECT_TRUE(accept(transaction()));
    EXPECT_EQ(clamps.transactionClamps()["1-RecordingProcessor-1"]
                  .dictionaryValue()[kGVCloudSyncClampsControllerHitDictionaryHitsKey]
                  .int64Value(),
        1);
}

TEST_F(ClampsTest, BackOffKeepsTheLongerInterval)
{
    clamps.backOffForTimeInterval(60);
    // A shorter back-off that arrives later must not cut the running one short, so 60 s remain and
    // not 10.
    clamps.backOffForTimeInterval(10);
    GVCloudSyncErrorRef error;
    EXPECT_FALSE(clamps.canScheduleTransaction(transaction(), &error));
    EXPECT_EQ(error->code(), -2002);
    EXPECT_NEAR(error->retrySeconds(), 60, 1e-6);
    pf::Clock::advance(60.5);
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction()));
    // Once the interval has run out, the stored end reads as 0, the value for no back-off.
    EXPECT_EQ(clamps.backOffUntil(), 0);
}

TEST_F(ClampsTest, NetworkingBlockLastsAYearUnlessCleared)
{
    clamps.setNetworkingBlocked();
    GVCloudSyncErrorRef error;
    // The explicit false shows that the block also stops transactions exempt from the account
    // rules.
    EXPECT_FALSE(clamps.canScheduleTransaction(transaction(1, 1, false), &error));
    EXPECT_EQ(error->code(), -2004);
    // Unlike a back-off, the block offers no time for a retry, so the entry is absent from the
    // error and not merely zero.
    EXPECT_FALSE(error->userInfo().contains(GVCloudSyncRetrySecondsKey));
    // 364 days keep the block and 364 + 2 = 366 days end it, which brackets the year without
    // testing its exact last second.
    pf::Clock::advance(364 * 86400.0);
    EXPECT_TRUE(clamps.isNetworkingBlocked());
    pf::Clock::advance(2 * 86400.0);
    EXPECT_FALSE(clamps.isNetworkingBlocked());
    EXPECT_EQ(clamps.networkingBlockedUntil(), 0);
    clamps.setNetworkingBlocked();
    clamps.reset();
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction()));
}

TEST_F(ClampsTest, UserAcceptanceExpiresAfterAMinute)
{
    clamps.setUserAcceptedSyncTimestamp();
    // The minute includes its end: exactly 60 s still counts as recent, 61 s does not.
    pf::Clock::advance(60);
    EXPECT_TRUE(clamps.hasUserRecentlyAcceptedSync());
    pf::Clock::advance(1);
    EXPECT_FALSE(clamps.hasUserRecentlyAcceptedSync());
    EXPECT_EQ(clamps.userAcceptedSyncTimestamp(), 0);
    // Asked again with the timestamp back at 0, which has to read as no acceptance.
    EXPECT_FALSE(clamps.hasUserRecentlyAcceptedSync());
}

TEST_F(ClampsTest, CancelledSignInBlocksOptInTransactionsForADay)
{
    clamps.setUserCancelledSignIn();
    pf::Clock::advance(100);
    GVCloudSyncErrorRef error;
    EXPECT_FALSE(clamps.canScheduleTransaction(transaction(), &error));
    EXPECT_EQ(error->code(), -2003);
    // The day runs from the cancellation, so after 100 s there are 86300 s left.
    EXPECT_NEAR(error->retrySeconds(), 86400 - 100, 1e-6);
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction(1, 1, false)));
    // True and nullopt are both refused; just the explicit false on the line above passes.
    EXPECT_FALSE(clamps.canScheduleTransaction(transaction(1, 1, true)));
    pf::Clock::advance(86400);
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction()));
}

TEST_F(ClampsTest, AccountCheckBlocksOptInTransactionsUntilCleared)
{
    clamps.setDSIDCheckTimestamp();
    GVCloudSyncErrorRef error;
    EXPECT_FALSE(clamps.canScheduleTransaction(transaction(), &error));
    EXPECT_EQ(error->code(), -2003);
    // The code matches that of a cancelled sign-in, but here the wait has no known end, so the
    // retry time is 0 and the test lifts the clamp by clearing it.
    EXPECT_EQ(error->retrySeconds(), 0);
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction(1, 1, false)));
    clamps.clearDSIDCheckTimestamp();
    EXPECT_TRUE(clamps.canScheduleTransaction(transaction()));
}

TEST_F(ClampsTest, AuthenticationRequestsOneSecondApart)
{
    GVCloudSyncErrorRef error;
    EXPECT_FALSE(clamps.hasAuthenticatedTooRecentlyForTransaction(transaction(), &error));
    clamps.setAuthenticationRequest();
    pf::Clock::advance(0.25);
    EXPECT_TRUE(clamps.hasAuthenticatedTooRecentlyForTransaction(transaction(), &error));
    EXPECT_EQ(error->code(), -2003);
    EXPECT_NEAR(error->retrySeconds(), 0.75, 1e-6);
    // The clock is now exactly 1 s past the request, and that is already far enough. The end of
    // this interval is exclusive, unlike the minute of a user's acceptance.
    pf::Clock::advance(0.75);
    EXPECT_FALSE(clamps.hasAuthenticatedTooRecentlyForTransaction(transaction(), nullptr));
}

// Adds the account check to the clamps fixture and reuses its transaction helper. The accepted
// identifier it works with lives in the preferences, which the base fixture resets for each test.
class AuthenticationTest : public ClampsTest {
protected:
    GVCloudSyncStoreAuthenticationController authentication;
};

TEST_F(AuthenticationTest, AccountErrors)
{
    struct Case {
        const char* name;
        const char* accepted; // identifier accepted before, or none
        std::optional<uint64_t> signedIn;
        int64_t code; // 0: no error
        const char* previous;
        const char* current;
    };
    // A missing acceptance comes first: it gives -1001 whether or not somebody is signed in. A
    // mismatch names both accounts by their text, while a signed-out user leaves just the accepted
    // identifier, "5", as the previous key even though its text is stored too.
    const Case cases[] = {
        { "nothing accepted", nullptr, 7, -1001, nullptr, nullptr },
        { "nothing accepted, nobody signed in", nullptr, std::nullopt, -1001, nullptr, nullptr },
        { "another account signed in", "5", 7, -1003, "five@x", "seven@x" },
        { "the accepted account signed in", "7", 7, 0, nullptr, nullptr },
        { "signed out", "5", std::nullopt, -1002, "5", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller and the account store outlive a loop pass, so the account and both
        // accepted values are set anew for each case. A null string stands for nothing accepted.
        pf::net::AccountStore::defaultStore()->setActiveAccount(nullptr);
        authentication.setAcceptedDSID(c.accepted ? String(c.accepted) : String());
        authentication.setAcceptedDSIDText(c.accepted ? String("five@x") : String());
        if (c.signedIn)
            signIn(*c.signedIn, "seven@x");
        auto t = transaction();
        GVCloudSyncErrorRef error;
        bool valid = authentication.isAuthenticationValidForTransaction(t, &error);
        EXPECT_EQ(valid, c.code == 0);
        // The matching account yields no error object, so there is nothing more to inspect.
        if (c.code == 0)
            continue;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->transaction(), t);
        EXPECT_EQ(error->previousStoreAccountKey(), c.previous ? String(c.previous) : String());
        EXPECT_EQ(error->currentStoreAccountKey(), c.current ? String(c.current) : String());
        // A processor that needs no opt-in escapes the account checks.
        EXPECT_FALSE(authentication.authenticationErrorsForTransaction(transaction(1, 1, false)));
    }
}

// The flag alone decides nothing. Forcing needs the flag together with a signed-out user; with
// another account signed in, the flag does not force.
TEST_F(AuthenticationTest, ForcedAuthentication)
{
    authentication.setAcceptedDSID("5");
    EXPECT_FALSE(authentication.shouldForceAuthenticationForTransaction(transaction()));
    authentication.setShouldAuthenticate(true);
    EXPECT_TRUE(authentication.shouldForceAuthenticationForTransaction(transaction())); // logged out: -1002
    signIn(9, "nine@x");
    EXPECT_FALSE(authentication.shouldForceAuthenticationForTransaction(transaction())); // mismatch: -1003
    // Accepted is "5" and signed in is 9, a pair that gives -1003 in the table above. With the
    // flag set it passes.
    EXPECT_TRUE(authentication.isAuthenticationValidForTransaction(transaction()));
}

TEST_F(AuthenticationTest, AcceptingStoresTheSignedInAccount)
{
    signIn(1234, "reader@example.com");
    // Despite its name this call stores the account that is signed in now as the accepted one, its
    // identifier as decimal text.
    authentication.resetAcceptedCredentials();
    auto defaults = pf::UserDefaults::standard();
    EXPECT_EQ(defaults->stringForKey("GVCloudSync.LastDsid"), String("1234"));
    EXPECT_EQ(defaults->stringForKey("GVCloudSync.LastDsidText"), String("reader@example.com"));
    EXPECT_TRUE(authentication.isAuthenticationValidForTransaction(transaction()));
    pf::net::AccountStore::defaultStore()->setActiveAccount(nullptr);
    // With nobody signed in, the same call removes the stored identifier, so the next opt-in
    // transaction would have to be accepted anew.
    authentication.resetAcceptedCredentials();
    EXPECT_TRUE(defaults->objectForKey("GVCloudSync.LastDsid").isNone());
}

} // namespace
