#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KRAnnotationProvider;
class KRHelper;
namespace pf {
class Image;
}

inline constexpr const char* AssetEngineErrorDomain = "AssetEngineErrorDomain";
// A helper that cannot supply a view controller for its URL; the next plug-in is tried.
inline constexpr int64_t AssetEngineErrorNoViewControllerForURL = 1005;
// No plug-in was left to try.
inline constexpr int64_t AssetEngineErrorNoPluginLeft = 1006;

inline constexpr const char* KRHelperStringMetadataAssetIDKey = "KRHelperStringMetadataAssetIDKey";
inline constexpr const char* KRHelperStringMetadataAuthorKey = "KRHelperStringMetadataAuthorKey";
inline constexpr const char* KRHelperStringMetadataTitleKey = "KRHelperStringMetadataTitleKey";
inline constexpr const char* KRHelperStringMetadataGenreKey = "KRHelperStringMetadataGenreKey";
inline constexpr const char* KRHelperStringMetadataLanguageKey = "KRHelperStringMetadataLanguageKey";
inline constexpr const char* KRHelperStringMetadataBookIdUrlIdentifierKey
    = "KRHelperStringMetadataBookIdUrlIdentifierKey";
inline constexpr const char* KRHelperStringMetadataPageProgressionKey = "KRHelperStringMetadataPageProgressionKey";
inline constexpr const char* KRHelperStringMetadataPageProgressionDefaultValue = "default";
inline constexpr const char* KRHelperStringMetadataPageProgressionRightToLeftValue = "rtl";
inline constexpr const char* KRHelperStringMetadataCoverWritingModeKey = "KRHelperStringMetadataCoverWritingModeKey";
inline constexpr const char* KRHelperStringMetadataDefaultCollectionNameKey
    = "KRHelperStringMetadataDefaultCollectionNameKey";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectKey = "CAEK";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeKey = "CAEEK";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeBookCreaseValue = "Cr";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeSpiralValue = "Sp";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeStaplesValue = "St";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeLeftValue = "L";
inline constexpr const char* KRHelperStringMetadataCoverArtEffectEdgeRightValue = "R";
inline constexpr const char* KRHelperNumberMetadataIsNewKey = "KRHelperNumberMetadataIsNewKey";

// Called once with the asset's view controller (a toolkit view controller, handed on as the object it is) or an error.
using KRViewControllerCompletion = std::function<void(pf::ObjectRef viewController, pf::ErrorRef)>;

// What a plug-in knows of one asset URL: its cover, metadata, view controller and annotation provider.
class KRHelper : public pf::Object {
public:
    virtual std::shared_ptr<pf::Image> helperCoverImage() = 0;
    // The completion is called once, with a view controller or an error.
    virtual void helperViewControllerWithCompletion(KRViewControllerCompletion) = 0;
    // None when the helper has no value for the key.
    virtual pf::Value helperMetadataForKey(const pf::String& key) = 0;
    virtual void helperDeletePersistentCache() = 0;

    // Optional operations; the defaults do what a helper without them means.
    virtual pf::ObjectRef helperViewControllerWithError(pf::ErrorRef* error = nullptr) { return nullptr; }
    virtual void setMetadata(const pf::Value& value, const pf::String& key) { }
    // std::nullopt: the helper does not answer this.
    virtual std::optional<bool> acknowledgeAnnotationProvider(const std::shared_ptr<KRAnnotationProvider>&,
        bool willMergeAnnotationsWithAssertVersionMismatch, const pf::String& assetID, const pf::URL& assetURL)
    {
        return std::nullopt;
    }
    virtual std::shared_ptr<KRAnnotationProvider> annotationProvider() { return nullptr; }
};

// An asset engine plug-in: the extensions and schemes it opens, its asset type, and a helper per asset URL.
class KRPlugin : public pf::Object {
public:
    virtual pf::String associatedAssetType() = 0;
    // Empty for none.
    virtual std::vector<pf::String> supportedFileExtensions() = 0;
    virtual std::vector<pf::String> supportedUrlSchemes() = 0;
    virtual std::shared_ptr<KRHelper> helperForURL(const pf::URL&, const pf::Dictionary& options) = 0;
    virtual pf::ObjectRef proofingHelperForMetadata(const pf::Value& metadata) = 0;

    // Optional operations. std::nullopt: the plug-in does not answer deleteAssetAtURL.
    virtual std::optional<bool> deleteAssetAtURL(const pf::URL&) { return std::nullopt; }
    virtual std::shared_ptr<KRAnnotationProvider> annotationProvider() { return nullptr; }
    virtual void setAnnotationProvider(const std::shared_ptr<KRAnnotationProvider>&) { }
};
