/*
 * Answers a helper's questions about one URL by passing each to a delegate, along with the
 * instance itself. The delegate is held weakly, so each call locks it first, and the strong
 * pointer keeps it alive until the forwarded call returns. When the lock fails, the call gives an
 * empty answer, does nothing or, for the view controller, reports an error.
 */
#include "framework/Kestrun/Core/KRPluginDelegateInstance.h"

#include "platform/foundation/Exception.h"

std::shared_ptr<KRPluginDelegateInstance> KRPluginDelegateInstance::initWithDelegate(
    const std::shared_ptr<KRInstanceDelegate>& delegate, const pf::URL& url)
{
    // Without this check a null delegate would look the same as one already destroyed, since both
    // make lock() return null.
    PF_ASSERT_PARAM(delegate);
    PF_ASSERT_PARAM(!url.isNull());
    auto instance = std::make_shared<KRPluginDelegateInstance>();
    instance->m_delegate = delegate;
    instance->m_url = url;
    return instance;
}

std::shared_ptr<pf::Image> KRPluginDelegateInstance::helperCoverImage()
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->helperCoverImageForURL(*this, m_url) : nullptr;
}

pf::Value KRPluginDelegateInstance::helperMetadataForKey(const pf::String& key)
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->helperMetadataForKey(*this, key, m_url) : pf::Value();
}

void KRPluginDelegateInstance::setMetadata(const pf::Value& value, const pf::String& key)
{
    if (auto delegate = m_delegate.lock())
        delegate->helperSetMetadata(*this, value, key, m_url);
}

void KRPluginDelegateInstance::helperDeletePersistentCache()
{
    if (auto delegate = m_delegate.lock())
        delegate->helperDeletePersistentCacheForURL(*this, m_url);
}

void KRPluginDelegateInstance::helperViewControllerWithCompletion(KRViewControllerCompletion completion)
{
    if (auto delegate = m_delegate.lock()) {
        // The URL is not passed here, unlike in the other calls; the delegate can read it from
        // url() on the instance.
        delegate->helperViewControllerWithCompletion(*this, std::move(completion));
        return;
    }
    // The completion is still called once, so a caller waiting on it is not left hanging.
    if (completion)
        completion(nullptr, pf::Error::make(AssetEngineErrorDomain, AssetEngineErrorNoViewControllerForURL));
}

std::shared_ptr<KRAnnotationProvider> KRPluginDelegateInstance::annotationProvider()
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->helperAnnotationProviderForURL(*this, m_url) : nullptr;
}
