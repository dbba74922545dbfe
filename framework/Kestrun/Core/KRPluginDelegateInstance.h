#pragma once

#include "framework/Kestrun/Core/KRPlugin.h"

#include <memory>

class KRPluginDelegateInstance;

// What a KRPluginDelegateInstance forwards to. The first argument is always the instance.
class KRInstanceDelegate {
public:
    virtual ~KRInstanceDelegate() = default;

    virtual std::shared_ptr<pf::Image> helperCoverImageForURL(KRPluginDelegateInstance&, const pf::URL&) = 0;
    virtual pf::Value helperMetadataForKey(KRPluginDelegateInstance&, const pf::String& key, const pf::URL&) = 0;
    virtual void helperDeletePersistentCacheForURL(KRPluginDelegateInstance&, const pf::URL&) = 0;
    virtual void helperViewControllerWithCompletion(KRPluginDelegateInstance&, KRViewControllerCompletion) = 0;

    // Optional; the defaults stand for a delegate without them.
    virtual void helperSetMetadata(
        KRPluginDelegateInstance&, const pf::Value& value, const pf::String& key, const pf::URL&)
    {
    }
    virtual std::shared_ptr<KRAnnotationProvider> helperAnnotationProviderForURL(
        KRPluginDelegateInstance&, const pf::URL&)
    {
        return nullptr;
    }
};

// A helper that hands every question about its URL to a delegate it does not own. Once the delegate is gone the
// instance answers as a helper that knows nothing (no image, no metadata, no view controller: a 1005 error).
class KRPluginDelegateInstance : public KRHelper {
public:
    // Both are required (PF_ASSERT_PARAM).
    static std::shared_ptr<KRPluginDelegateInstance> initWithDelegate(
        const std::shared_ptr<KRInstanceDelegate>& delegate, const pf::URL& url);

    std::shared_ptr<KRInstanceDelegate> delegate() const { return m_delegate.lock(); }
    const pf::URL& url() const { return m_url; }

    std::shared_ptr<pf::Image> helperCoverImage() override;
    pf::Value helperMetadataForKey(const pf::String& key) override;
    void setMetadata(const pf::Value& value, const pf::String& key) override;
    void helperDeletePersistentCache() override;
    void helperViewControllerWithCompletion(KRViewControllerCompletion) override;
    std::shared_ptr<KRAnnotationProvider> annotationProvider() override;

    pf::String className() const override { return "KRPluginDelegateInstance"; }

private:
    std::weak_ptr<KRInstanceDelegate> m_delegate;
    pf::URL m_url;
};
