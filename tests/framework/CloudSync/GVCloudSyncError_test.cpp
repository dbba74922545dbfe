/*
 * Checks the sync errors and the handles that turn them into alerts. One table pairs each error
 * factory with its expected code, text and predicate answers; it is read once for the errors
 * themselves and once to find out which codes the generic handler accepts. The later tests drive
 * handles directly: an error goes in through handleError, an alert appears, and dismissing it by
 * button index leads to the completion block. Handles keep their texts in a mutable user info
 * dictionary, which the message test rewrites between uses of the same handle.
 */
#include "CloudSyncFixture.h"
#include "framework/CloudSync/GVBlockCloudSyncErrorHandle.h"
#include "framework/CloudSync/GVCloudSyncErrorHandler.h"

using namespace cloudsync;
using pf::String;

namespace {

// One row of the table: an error and everything it should answer. The rows are filled by position,
// so the order of the six flags matters: a row ending in 1, 0, 1, 0, 0, 0 is an authentication
// error that is recoverable and nothing else.
struct ErrorCase {
    GVCloudSyncErrorRef error;
    int64_t code;
    const char* text;
    bool authentication, accountsChanged, recoverable, clamp, cancelled, missingInformation;
};

// Builds new errors on each call, all tied to the given transaction. A null transaction is
// accepted, which the handler test relies on.
std::vector<ErrorCase> errorTable(const GVCloudSyncTransactionRef& t)
{
    using E = GVCloudSyncError;
    // A new factory needs a row here to be covered, and the row also takes part in the handler
    // test, where the code alone decides whether a handle is expected.
    return {
        { E::unknownErrorWithTransaction(t), -1, "GVCloudSyncErrorUnknown", 0, 0, 1, 0, 0, 0 },
        { E::noStoreAccountErrorWithTransaction(t), -1001, "GVCloudSyncErrorNoStoreAccount", 1, 1, 1, 0, 0, 0 },
        { E::storeLoggedOutErrorWithPreviousStoreAccountText("p", t), -1002, "GVCloudSyncErrorStoreAccountLoggedOut", 1,
            0, 1, 0, 0, 0 },
        { E::storeAccountMismatchErrorWithPreviousStoreAccountText("p", "c", t), -1003,
            "GVCloudSyncErrorStoreAccountMismatch", 1, 1, 1, 0, 0, 0 },
        { E::storeAccountSessionExpiredWithTransaction(t), -1004, "GVCloudSyncErrorStoreAccountSessionExpired", 1, 0, 1,
            0, 0, 0 },
        { E::userCancelledSignInErrorWithTransaction(t), -1005, "GVCloudSyncErrorStoreAccountUserCancelledSignedIn", 0,
            0, 0, 0, 0, 0 },
        { E::userEnteredWrongCredentialsErrorWithTransaction(t), -1006,
            "GVCloudSyncErrorStoreAccountUserEnteredWrongCredentials", 0, 0, 0, 0, 0, 0 },
        { E::serverClampErrorWithTransaction(t, 3), -2002, "GVCloudSyncErrorServerClamp", 0, 0, 1, 1, 0, 0 },
        { E::userClampErrorWithTransaction(t, 0), -2003, "GVCloudSyncErrorUserClamp", 0, 0, 1, 1, 0, 0 },
        { E::networkingBlockedErrorWithTransaction(t), -2004, "GVCloudSyncErrorNetworkingBlocked", 0, 0, 1, 1, 0, 0 },
        { E::killSwitchErrorWithTransaction(t), -2005, "GVCloudSyncErrorKillSwitch", 0, 0, 0, 0, 0, 0 },
        { E::cloudSyncDisabledErrorWithTransaction(t), -2006, "GVCloudSyncErrorDisabled", 0, 0, 1, 0, 0, 0 },
        { E::transactionMissingURLErrorWithTransaction(t), -3001, "GVCloudSyncErrorMissingURL", 0, 0, 1, 0, 0, 1 },
        { E::transactionMissingDomainErrorWithTransaction(t), -3002, "GVCloudSyncErrorMissingDomain", 0, 0, 1, 0, 0,
            1 },
        { E::transactionCancelledErrorWithTransaction(t), -4001, "GVCloudSyncErrorCancelled", 0, 0, 0, 0, 1, 0 },
        { E::delegateCancelledErrorWithTransaction(t), -4002, "GVCloudSyncErrorDelegateCancelled", 0, 0, 0, 0, 1, 0 },
    };
}

TEST(GVCloudSyncError, CodesTextsAndPredicates)
{
    auto transaction = std::make_shared<GVCloudSyncTransaction>(1, "d", pf::URL(), std::vector<String> {});
    for (const auto& c : errorTable(transaction)) {
        // All rows share the same assertions, so the text is traced to show which row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error->domain(), String("GVCloudSyncErrorDomain"));
        EXPECT_EQ(c.error->code(), c.code);
        EXPECT_EQ(c.error->localizedDescription(), String(c.text));
        // Shared pointers compare by address, so the error must give back this very transaction
        // and not an equal one.
        EXPECT_EQ(c.error->transaction(), transaction);
        EXPECT_EQ(c.error->isAuthenticationError(), c.authentication);
        EXPECT_EQ(c.error->isAccountsChangedError(), c.accountsChanged);
        EXPECT_EQ(c.error->isRecoverableError(), c.recoverable);
        EXPECT_EQ(c.error->isClampError(), c.clamp);
        EXPECT_EQ(c.error->isTransactionCancelledError(), c.cancelled);
        EXPECT_EQ(c.error->isTransactionMissingInformationError(), c.missingInformation);
        std::string description = c.error->description().utf8();
        // Only the two ends of the description are compared: the digits after 0x are left open,
        // while the quoted text must close the string.
        EXPECT_TRUE(description.starts_with("<GVCloudSyncError: 0x")) << description;
        EXPECT_TRUE(description.ends_with(std::string("> \"") + c.text + "\"")) << description;
    }
}

TEST(GVCloudSyncError, UserInfoAndCopies)
{
    auto transaction = std::make_shared<GVCloudSyncTransaction>(1, "d", pf::URL(), std::vector<String> {});
    auto clamp = GVCloudSyncError::serverClampErrorWithTransaction(transaction, 0);
    // A retry time of 0 is not stored at all, yet the getter still answers 0. Callers that must
    // tell "none" from "zero" can't do so through retrySeconds().
    EXPECT_FALSE(clamp->userInfo().contains(GVCloudSyncRetrySecondsKey));
    EXPECT_EQ(clamp->retrySeconds(), 0);
    // Fractions of a second survive; the value is not rounded to whole seconds.
    EXPECT_EQ(GVCloudSyncError::userClampErrorWithTransaction(transaction, 2.5)->retrySeconds(), 2.5);

    auto mismatch = GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText("old", "new", transaction);
    EXPECT_EQ(mismatch->previousStoreAccountKey(), String("old"));
    EXPECT_EQ(mismatch->currentStoreAccountKey(), String("new"));
    auto other = std::make_shared<GVCloudSyncTransaction>(2, "d", pf::URL(), std::vector<String> {});
    // The copy takes the new transaction and keeps the user info, account texts included. The
    // original must stay tied to its own transaction, as checked last.
    auto copy = mismatch->copyWithTransaction(other);
    EXPECT_EQ(copy->transaction(), other);
    EXPECT_EQ(copy->userInfo(), mismatch->userInfo());
    EXPECT_EQ(mismatch->transaction(), transaction);

    auto plain = GVCloudSyncError::cloudSyncErrorWithCode(-7, "Seven", transaction);
    // Code, text and transaction together lead to one user info entry, not one for each argument.
    EXPECT_EQ(plain->userInfo().size(), 1u);
    EXPECT_EQ(plain->localizedDescription(), String("Seven"));
}

TEST(GVCloudSyncErrorHandler, HandlesOnlyTheAccountErrors)
{
    auto handler = GVCloudSyncErrorHandler::initWithGenericHandles();
    EXPECT_EQ(handler->allHandles().size(), 4u);
    EXPECT_EQ(GVCloudSyncErrorHandler::handleKeyForErrorDomain("D", -3), String("D|-3"));
    // The transaction is null here, so the choice of a handle can't depend on it. Codes -1001 to
    // -1004 are accepted; -1005 and -1006 lie right beside them and are refused, as is -1.
    for (const auto& c : errorTable(nullptr))
        EXPECT_EQ(handler->canHandleError(*c.error), c.code <= -1001 && c.code >= -1004) << c.text;
    // The domain is part of the key: the same code -1001 under another domain finds no handle.
    EXPECT_FALSE(handler->canHandleError(pf::Error("OtherDomain", -1001)));
    // Setting a null handle takes the registration away, so the error that was accepted in the
    // loop above is now refused.
    handler->setHandle(nullptr, GVCloudSyncErrorDomain, -1001);
    EXPECT_FALSE(handler->canHandleError(*GVCloudSyncError::noStoreAccountErrorWithTransaction(nullptr)));
}

TEST(GVCloudSyncErrorHandler, BuilderTexts)
{
    // Expected texts for one handle. A null alternative means that the handle has no second
    // message.
    struct Case {
        std::shared_ptr<GVAlertCloudSyncErrorHandle> handle;
        const char *title, *message, *cancel, *accept, *alternative;
    };
    const Case cases[] = {
        { GVCloudSyncErrorHandler::noStoreAccountHandle(), "Bookmark_Sync_Title", "Bookmark_Sync_First_Launch",
            "Bookmark_Sync_Button_DontSync", "Bookmark_Sync_Button_Sync", nullptr },
        { GVCloudSyncErrorHandler::storeAccountNeedSignInHandle(), "Bookmark_Sync_Authorization_Title",
            "Bookmark_Sync_Authorization_Message", "Bookmark_Sync_Button_DontSync",
            "Bookmark_Sync_Authorization_Continue", nullptr },
        { GVCloudSyncErrorHandler::storeAccountMismatchHandle(), "Bookmark_Sync_Title", "Bookmark_Sync_Dsid_Mismatch",
            "Bookmark_Sync_Button_DontSync", "Bookmark_Sync_Button_Sync", "Dsid_Bookmark_Sync_Message" },
    };
    // Without string tables the keys themselves come back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.handle->title(), String(c.title));
        EXPECT_EQ(c.handle->message(), String(c.message));
        EXPECT_EQ(c.handle->cancelButtonTitle(), String(c.cancel));
        EXPECT_EQ(c.handle->acceptButtonTitle(), String(c.accept));
        // The null case is turned into an empty String before comparing, so a handle without the
        // entry must read back as that same empty String. Only the mismatch handle has an
        // alternative text.
        EXPECT_EQ(c.handle->userInfo()[kGVCloudSyncErrorHandlerUserInfoKey_AltMessage].stringValue(),
            c.alternative ? String(c.alternative) : String());
    }
}

// Adds nothing to the shared fixture; it gives the tests that open alerts or create a controller
// their own suite name.
class ErrorHandleTest : public CloudSyncTest { };

TEST_F(ErrorHandleTest, MismatchMessage)
{
    auto handle = GVCloudSyncErrorHandler::storeAccountMismatchHandle();
    // The two places are filled in order, previous account first and current account second,
    // giving "Was a@x, now b@x." below.
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Message, "Was %@, now %@.");
    handle->userInfo().set(kGVCloudSyncErrorHandlerUserInfoKey_AltMessage, "The account changed.");
    auto controller = GVCloudSyncController::create();

    handle->handleError(
        GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText("a@x", "b@x", nullptr), controller);
    ASSERT_TRUE(handle->alertView());
    EXPECT_EQ(handle->alertView()->message(), String("Was a@x, now b@x."));
    EXPECT_EQ(handle->alertView()->title(), String("Bookmark_Sync_Title"));
    EXPECT_EQ(handle->alertView()->buttonTitleAtIndex(0), String("Bookmark_Sync_Button_DontSync"));
    EXPECT_EQ(handle->alertView()->buttonTitleAtIndex(1), String("Bookmark_Sync_Button_Sync"));
    // Each alert is dismissed before the handle is used again, so that none is left open when the
    // next error arrives.
    handle->alertView()->dismissWithClickedButtonIndex(0);

    // With neither account text known the format can't be filled sensibly, so the alternative
    // message is shown instead. The message is chosen when the error is handled, not when the
    // handle is built.
    handle->handleError(
        GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(String(), String(), nullptr),
        controller);
    EXPECT_EQ(handle->alertView()->message(), String("The account changed."));
    handle->alertView()->dismissWithClickedButtonIndex(0);

    // A format from a string table is filled through the checked formatter: a bad specifier reads nothing.
    handle->userInfo().set(kGVCloudSyncErrorHandleUserInfoKey_Message, "%s %d %@");
    handle->handleError(
        GVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText("a", "b", nullptr), controller);
    // Only the presence of the marker is checked, not the whole text, so the test doesn't fix how
    // each specifier is rendered.
    EXPECT_EQ(handle->alertView()->message().utf8().find("(bad argument)") != std::string::npos, true);
    handle->alertView()->dismissWithClickedButtonIndex(1);
}

TEST_F(ErrorHandleTest, ButtonsResolveAndCompleteOnce)
{
    // Button 0 declines and button 1 accepts. Each round starts with a new handler and controller,
    // so nothing carries over from the first answer.
    for (int64_t button : { 0, 1 }) {
        auto handler = GVCloudSyncErrorHandler::initWithGenericHandles();
        auto controller = GVCloudSyncController::create();
        std::vector<bool> answers;
        auto error = GVCloudSyncError::noStoreAccountErrorWithTransaction(nullptr);
        handler->handleError(
            error, controller, [&](GVCloudSyncErrorHandle&, bool accepted) { answers.push_back(accepted); });
        auto visible = pf::AlertView::visibleAlerts();
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_EQ(visible[0]->title(), String("Bookmark_Sync_Title"));
        visible[0]->dismissWithClickedButtonIndex(button);
        // Comparing the whole vector also proves that the block ran exactly once: button 1 must
        // give one true, and a second call would make the vector longer.
        EXPECT_EQ(answers, std::vector<bool> { button == 1 });
        // The handle stays registered in the handler after the alert is gone, so whatever it still
        // held would live on with it. It must have dropped the controller, the error and the block
        // by now.
        auto handle = handler->handleForErrorDomain(GVCloudSyncErrorDomain, -1001);
        EXPECT_FALSE(handle->controller());
        EXPECT_FALSE(handle->error());
        EXPECT_FALSE(handle->completionBlock());
        EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());
        // Waits until the controller has run an empty block, so the round doesn't end before the
        // controller has got that far.
        controller->performBlockAndWait([] {});
    }
}

// This handle shows no alert and needs no controller, hence the null argument. The resolution
// block must run before completion, and finishing it counts as accepted.
TEST(GVBlockCloudSyncErrorHandle, RunsTheBlockThenCompletes)
{
    GVBlockCloudSyncErrorHandle handle;
    std::vector<std::string> calls;
    handle.setErrorResolutionBlock([&] { calls.push_back("block"); });
    handle.setCompletionBlock(
        [&](GVCloudSyncErrorHandle&, bool accepted) { calls.push_back(accepted ? "yes" : "no"); });
    handle.handleError(GVCloudSyncError::unknownErrorWithTransaction(nullptr), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string> { "block", "yes" }));
}

} // namespace
