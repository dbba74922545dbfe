#pragma once

#include "platform/av/MediaSelectionGroup.h"
#include "platform/av/MediaTime.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

// How far an asynchronously loaded value has come.
enum class KeyValueStatus : int64_t { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

// Keys and values the framework's metadata uses.
inline constexpr const char* MetadataCommonKeyTitle = "title";
inline constexpr const char* MetadataCommonKeyArtwork = "artwork";
inline constexpr const char* MetadataCommonIdentifierTitle = "common/title";
inline constexpr const char* MetadataIdentifierTrackSubTitle = "store/trackSubTitle";
inline constexpr const char* MediaTypeAudio = "soun";
inline constexpr const char* MediaTypeVideo = "vide";
inline constexpr const char* MediaCharacteristicVisual = "visual";

// Values that load asynchronously, each key once: the first load starts it, later loads of a loaded key complete
// on the next callback turn. Completions run on MediaService::callbackQueue().
class AsynchronousKeyValueLoading {
public:
    virtual ~AsynchronousKeyValueLoading() = default;
    KeyValueStatus statusOfValueForKey(const String& key, ErrorRef* error = nullptr) const;
    void loadValuesAsynchronously(const std::vector<String>& keys, std::function<void()> completion);

protected:
    // The outcome the key will reach, and after how many media seconds.
    virtual KeyValueStatus scriptedStatus(const String& key, ErrorRef* error) const = 0;
    virtual double loadDelay() const = 0;
    virtual String loadingDescription() const = 0;
    // Keeps the loading object alive until its completions have run.
    virtual std::shared_ptr<const void> loadingOwner() const = 0;

private:
    struct KeyState {
        KeyValueStatus status { KeyValueStatus::Unknown };
        ErrorRef error;
    };
    mutable std::mutex m_loadingMutex;
    std::map<String, KeyState> m_keys;
};

class AssetTrack : public Object {
public:
    AssetTrack(int32_t trackID, String mediaType)
        : m_trackID(trackID)
        , m_mediaType(std::move(mediaType))
    {
    }
    String className() const override { return "AssetTrack"; }
    int32_t trackID() const { return m_trackID; }
    const String& mediaType() const { return m_mediaType; }
    // Video tracks are visual; sound tracks are audible.
    bool hasMediaCharacteristic(const String& characteristic) const;

private:
    int32_t m_trackID;
    String m_mediaType;
};

// One metadata item: a common key, a value (string or data), extra attributes, and a time span. Items of a chapter
// track load their values asynchronously.
class MetadataItem : public Object, public AsynchronousKeyValueLoading {
public:
    String className() const override { return "MetadataItem"; }
    const String& commonKey() const { return m_commonKey; }
    const String& identifier() const { return m_identifier; }
    const String& extendedLanguageTag() const { return m_extendedLanguageTag; }
    const Value& value() const { return m_value; }
    // The value when it is a string, else null; the value when it is data, else null.
    String stringValue() const { return m_value.isString() ? m_value.stringValue() : String(); }
    Data dataValue() const { return m_value.isData() ? m_value.dataValue() : Data(); }
    const Dictionary& extraAttributes() const { return m_extraAttributes; }
    const MediaTime& time() const { return m_time; }
    const MediaTime& duration() const { return m_duration; }

protected:
    KeyValueStatus scriptedStatus(const String&, ErrorRef*) const override { return KeyValueStatus::Loaded; }
    double loadDelay() const override { return m_loadDelay; }
    String loadingDescription() const override { return "metadataItem"; }
    std::shared_ptr<const void> loadingOwner() const override { return shared_from_this(); }

    friend class MediaAsset;
    friend class MutableMetadataItem;
    String m_commonKey;
    String m_identifier;
    String m_extendedLanguageTag;
    Value m_value;
    Dictionary m_extraAttributes;
    MediaTime m_time { MediaTime::invalid() };
    MediaTime m_duration { MediaTime::invalid() };
    double m_loadDelay { 0 };
};

class MutableMetadataItem : public MetadataItem {
public:
    static std::shared_ptr<MutableMetadataItem> create() { return std::make_shared<MutableMetadataItem>(); }
    String className() const override { return "MutableMetadataItem"; }
    void setIdentifier(const String& identifier) { m_identifier = identifier; }
    void setExtendedLanguageTag(const String& tag) { m_extendedLanguageTag = tag; }
    void setValue(const Value& value) { m_value = value; }
};

// The items of one span of a chapter track.
struct TimedMetadataGroup {
    MediaTimeRange timeRange;
    std::vector<std::shared_ptr<MetadataItem>> items;
};

// A media asset at a URL, as the scenario describes it. Keys: "duration", "tracks", "availableChapterLocales",
// "playable". Every value answers what the scenario says whether or not it was loaded, as the platform's would after
// blocking; callers that must not block test the key's status first.
class MediaAsset : public Object, public AsynchronousKeyValueLoading {
public:
    // The options are recorded and otherwise ignored.
    static std::shared_ptr<MediaAsset> create(const URL&, const Dictionary& options = {});
    String className() const override { return "MediaAsset"; }

    const URL& url() const { return m_url; }
    // Indefinite when the scenario gives no duration.
    const MediaTime& duration() const { return m_duration; }
    const std::vector<std::shared_ptr<AssetTrack>>& tracks() const { return m_tracks; }
    // Locale identifiers.
    const std::vector<String>& availableChapterLocales() const { return m_chapterLocales; }
    // The chapter track's groups for the locale, each holding only the items whose common key is one of the keys, in
    // the order of the keys; empty for a locale the asset has no chapters in.
    std::vector<TimedMetadataGroup> chapterMetadataGroups(
        const String& localeIdentifier, const std::vector<String>& commonKeys) const;
    // The group of options for a characteristic (audible or legible) under the scenario's
    // "mediaSelectionGroups": { characteristic: group }, or null when the asset has none.
    std::shared_ptr<MediaSelectionGroup> mediaSelectionGroupForMediaCharacteristic(const String& characteristic) const;
    // Whether the scenario lists the asset.
    bool isScripted() const { return m_scripted; }
    const Dictionary& script() const { return m_script; }

protected:
    KeyValueStatus scriptedStatus(const String& key, ErrorRef* error) const override;
    double loadDelay() const override;
    String loadingDescription() const override { return "asset " + m_url.absoluteString(); }
    std::shared_ptr<const void> loadingOwner() const override { return shared_from_this(); }

private:
    MediaAsset(const URL&, std::optional<Dictionary> script);

    URL m_url;
    bool m_scripted;
    Dictionary m_script;
    MediaTime m_duration;
    std::vector<std::shared_ptr<AssetTrack>> m_tracks;
    std::vector<String> m_chapterLocales;
    std::map<String, std::vector<TimedMetadataGroup>> m_chapters;
    std::map<String, std::shared_ptr<MediaSelectionGroup>> m_selectionGroups;
};

} // namespace pf
