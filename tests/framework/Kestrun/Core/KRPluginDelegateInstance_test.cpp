/*
 * Checks that a delegate instance ties a delegate to one URL and passes helper calls on with
 * itself and that URL added. Recording delegates log the calls as strings, and the tests drive the
 * instance and compare the log. Other tests cover a delegate without an optional operation,
 * creation without a delegate or URL, and a delegate that is destroyed while the instance lives
 * on.
 */
#include "FakePlugins.h"
#include "framework/Kestrun/Core/KRPluginDelegateInstance.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

namespace {

// Leaves helperSetMetadata to the base class, which makes it the delegate without the optional
// operation. Its answers are fixed, so a test can recognise them when they come back through the
// instance.
class RecordingDelegate : public KRInstanceDelegate {
public:
    std::shared_ptr<pf::Image> helperCoverImageForURL(KRPluginDelegateInstance& instance, const pf::URL& url) override
    {
        record(instance, "cover " + url.string().utf8());
        return nullptr;
    }
    pf::Value helperMetadataForKey(KRPluginDelegateInstance& instance, const pf::String& key, const pf::URL&) override
    {
        record(instance, "metadata " + key.utf8());
        return pf::Value("value of " + key.utf8());
    }
    void helperDeletePersistentCacheForURL(KRPluginDelegateInstance& instance, const pf::URL&) override
    {
        record(instance, "deleteCache");
    }
    void helperViewControllerWithCompletion(
        KRPluginDelegateInstance& instance, KRViewControllerCompletion completion) override
    {
        record(instance, "viewController");
        // Completes before returning, so the caller can check the result right after the call.
        completion(std::make_shared<krtest::NamedObject>("VC"), nullptr);
    }

    // A call from another instance is still logged, but with a suffix that makes the later
    // comparison of the log fail.
    void record(KRPluginDelegateInstance& instance, std::string call)
    {
        if (&instance != expectedInstance)
            call += " (wrong instance)";
        calls.push_back(call);
    }

    // Set after construction, because the instance needs the delegate first. It is compared by
    // address and not dereferenced; while it is null, any logged call counts as coming from the
    // wrong instance.
    KRPluginDelegateInstance* expectedInstance { nullptr };
    std::vector<std::string> calls;
};

// Adds the optional operation, so that setMetadata has somewhere to go.
class FullDelegate : public RecordingDelegate {
public:
    void helperSetMetadata(
        KRPluginDelegateInstance& instance, const pf::Value&, const pf::String& key, const pf::URL&) override
    {
        record(instance, "setMetadata " + key.utf8());
    }
};

TEST(KRPluginDelegateInstance, ForwardsWithItselfAndItsURL)
{
    auto delegate = std::make_shared<FullDelegate>();
    auto url = pf::URL::fromString("file:///b.pdf");
    auto instance = KRPluginDelegateInstance::initWithDelegate(delegate, url);
    delegate->expectedInstance = instance.get();

    EXPECT_EQ(instance->url(), url);
    EXPECT_EQ(instance->helperCoverImage(), nullptr);
    EXPECT_EQ(instance->helperMetadataForKey("K"), pf::Value("value of K"));
    instance->setMetadata(pf::Value(1), "K");
    instance->helperDeletePersistentCache();
    std::string controller;
    instance->helperViewControllerWithCompletion([&](pf::ObjectRef viewController, pf::ErrorRef error) {
        controller = std::dynamic_pointer_cast<krtest::NamedObject>(viewController)->name;
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(controller, "VC");
    // Neither delegate class here supplies a provider; the answer is null and the log below gains
    // no entry.
    EXPECT_EQ(instance->annotationProvider(), nullptr);
    // Comparing the whole list checks order and number as well. The URL in the cover entry must
    // come from the instance, since helperCoverImage was called without one.
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> {
            "cover file:///b.pdf", "metadata K", "setMetadata K", "deleteCache", "viewController" }));
}

TEST(KRPluginDelegateInstance, OptionalOperationsAreSkippedWhenMissing)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto instance = KRPluginDelegateInstance::initWithDelegate(delegate, pf::URL::fromString("file:///b.pdf"));
    // Without the operation the call returns quietly: no exception and no log entry.
    instance->setMetadata(pf::Value(1), "K");
    EXPECT_TRUE(delegate->calls.empty());
}

TEST(KRPluginDelegateInstance, DelegateAndURLAreRequired)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    EXPECT_THROW(KRPluginDelegateInstance::initWithDelegate(nullptr, pf::URL::fromString("file:///b")), pf::Exception);
    // A default-constructed URL counts as missing, just like the null delegate above.
    EXPECT_THROW(KRPluginDelegateInstance::initWithDelegate(delegate, pf::URL()), pf::Exception);
}

TEST(KRPluginDelegateInstance, TheDelegateIsNotOwned)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto instance = KRPluginDelegateInstance::initWithDelegate(delegate, pf::URL::fromString("file:///b.pdf"));
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate.reset();
    // Expiry right after the reset proves that the instance holds no owning reference.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(instance->delegate(), nullptr);
    EXPECT_TRUE(instance->helperMetadataForKey("K").isNone());
    // A gone delegate still answers the completion once, as a helper that has no view controller.
    int answers = 0;
    instance->helperViewControllerWithCompletion([&](pf::ObjectRef viewController, pf::ErrorRef error) {
        ++answers;
        EXPECT_EQ(viewController, nullptr);
        // Inside the lambda this leaves just the lambda; it keeps the next line from dereferencing
        // a null error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), AssetEngineErrorNoViewControllerForURL);
    });
    EXPECT_EQ(answers, 1);
}

} // namespace
