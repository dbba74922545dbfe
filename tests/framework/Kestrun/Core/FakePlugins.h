#pragma once

#include "framework/Kestrun/Core/KRPlugin.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krtest {

// A view controller stands in as a plain object with a name.
class NamedObject : public pf::Object {
public:
    explicit NamedObject(std::string name)
        : name(std::move(name))
    {
    }
    std::string name;
};

// What one fake helper does; every helper a plug-in makes shares its plug-in's script and call log.
struct HelperScript {
    std::string name;
    pf::Value metadata; // answered for every key
    // Left empty, the helper gives no answer, which is different from answering false.
    std::optional<bool> acknowledges;
    // The view controller answer: a name for a controller, else the error code.
    std::string viewController;
    // Used only when viewController is empty.
    int64_t errorCode { 0 };
    bool answerOnGlobalQueue { false };
    // Null turns logging off.
    std::vector<std::string>* calls { nullptr };
};

class FakeHelper : public KRHelper {
public:
    explicit FakeHelper(HelperScript script)
        : m_script(std::move(script))
    {
    }

    // The comma records the call first and then yields null, so this helper never has a cover.
    std::shared_ptr<pf::Image> helperCoverImage() override { return log("cover"), nullptr; }
    pf::Value helperMetadataForKey(const pf::String& key) override { return log("metadata"), m_script.metadata; }
    void setMetadata(const pf::Value&, const pf::String& key) override { log("setMetadata " + key.utf8()); }
    void helperDeletePersistentCache() override { log("deleteCache"); }
    std::optional<bool> acknowledgeAnnotationProvider(
        const std::shared_ptr<KRAnnotationProvider>&, bool, const pf::String&, const pf::URL&) override
    {
        log("acknowledge");
        return m_script.acknowledges;
    }
    void helperViewControllerWithCompletion(KRViewControllerCompletion completion) override
    {
        log("viewController");
        // Captures copies of the script and the completion instead of the helper, so an answer
        // still waiting on the global queue works after the helper is gone.
        auto answer = [script = m_script, completion] {
            if (!script.viewController.empty())
                completion(std::make_shared<NamedObject>(script.viewController), nullptr);
            else
                completion(nullptr, pf::Error::make(AssetEngineErrorDomain, script.errorCode));
        };
        if (m_script.answerOnGlobalQueue)
            pf::dispatch::Queue::global()->async(answer);
        else
            answer();
    }

private:
    // Writes entries such as "A cover", so a log shared by several helpers shows who was asked and
    // in what order.
    void log(const std::string& call)
    {
        if (m_script.calls)
            m_script.calls->push_back(m_script.name + " " + call);
    }

    HelperScript m_script;
};

class FakePlugin : public KRPlugin {
public:
    FakePlugin(std::string assetType, std::vector<pf::String> extensions, std::vector<pf::String> schemes = {})
        : m_assetType(std::move(assetType))
        , m_extensions(std::move(extensions))
        , m_schemes(std::move(schemes))
    {
        // A default for the log; a test that assigns a whole script replaces this name as well.
        script.name = m_assetType;
    }

    pf::String associatedAssetType() override { return pf::String(m_assetType); }
    std::vector<pf::String> supportedFileExtensions() override { return m_extensions; }
    std::vector<pf::String> supportedUrlSchemes() override { return m_schemes; }
    std::shared_ptr<KRHelper> helperForURL(const pf::URL&, const pf::Dictionary&) override
    {
        return std::make_shared<FakeHelper>(script);
    }
    pf::ObjectRef proofingHelperForMetadata(const pf::Value&) override { return nullptr; }
    std::optional<bool> deleteAssetAtURL(const pf::URL&) override
    {
        if (script.calls)
            script.calls->push_back(script.name + " delete");
        return deletes;
    }

    HelperScript script;
    // Returned as it is by deleteAssetAtURL; empty means the plug-in gives no answer.
    std::optional<bool> deletes;

private:
    std::string m_assetType;
    std::vector<pf::String> m_extensions;
    std::vector<pf::String> m_schemes;
};

} // namespace krtest
