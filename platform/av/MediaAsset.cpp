/*
 * Turns a scripted description of a media asset into tracks, selection groups and chapter
 * metadata, and plays out the loading of its keys. create() fetches the script from the media
 * service and the constructor parses all of it at once, so later lookups only search what was
 * built there. Loading is separate bookkeeping: loadValuesAsynchronously marks keys as Loading,
 * then a delayed callback settles them through scriptedStatus, which for an asset reads the same
 * script. The loading mutex guards only that map of key states.
 */
#include "platform/av/MediaAsset.h"

#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"

namespace pf {

// A key that was never asked for has no entry: it answers Unknown and leaves the caller's error
// untouched.
KeyValueStatus AsynchronousKeyValueLoading::statusOfValueForKey(const String& key, ErrorRef* error) const
{
    std::lock_guard lock(m_loadingMutex);
    auto found = m_keys.find(key);
    if (found == m_keys.end())
        return KeyValueStatus::Unknown;
    setError(error, found->second.error);
    return found->second.status;
}

void AsynchronousKeyValueLoading::loadValuesAsynchronously(
    const std::vector<String>& keys, std::function<void()> completion)
{
    bool startsLoad = false;
    {
        std::lock_guard lock(m_loadingMutex);
        for (const auto& key : keys) {
            // Indexing creates a missing entry as Unknown, so a first request and an explicit
            // Unknown take the same path.
            auto& state = m_keys[key];
            if (state.status == KeyValueStatus::Unknown) {
                state.status = KeyValueStatus::Loading;
                startsLoad = true;
            }
        }
    }
    Array keyList;
    for (const auto& key : keys)
        keyList.push_back(key);
    MediaService::shared().recordCall("loadValues", { { "of", loadingDescription() }, { "keys", keyList } });
    // One new key is enough to make the whole batch wait for the load delay. With no new key the
    // delay is 0, but the completion still goes through the callback queue.
    double delay = startsLoad ? loadDelay() : 0;
    // The callback uses a raw this, which stays valid only because owner is captured beside it.
    MediaService::callbackQueue()->after(
        delay, [this, owner = loadingOwner(), keys, completion = std::move(completion)] {
            {
                std::lock_guard lock(m_loadingMutex);
                for (const auto& key : keys) {
                    auto& state = m_keys[key];
                    // A key that another callback has already settled keeps its outcome and its
                    // error.
                    if (state.status == KeyValueStatus::Loading)
                        state.status = scriptedStatus(key, &state.error);
                }
            }
            // Runs after the lock is released, because a completion will often ask for
            // statusOfValueForKey, which takes the same mutex.
            if (completion)
                completion();
        });
}

bool AssetTrack::hasMediaCharacteristic(const String& characteristic) const
{
    if (characteristic == MediaCharacteristicVisual)
        return m_mediaType == MediaTypeVideo;
    if (characteristic == "audible")
        return m_mediaType == MediaTypeAudio;
    return false;
}

std::shared_ptr<MediaAsset> MediaAsset::create(const URL& url, const Dictionary& options)
{
    MediaService::shared().recordCall(
        "createAsset", { { "url", url.absoluteString() }, { "options", Value(options) } });
    return std::shared_ptr<MediaAsset>(new MediaAsset(url, MediaService::shared().assetScript(url)));
}

// Without a script the dictionary is empty and the collections stay empty; m_scripted keeps that
// case apart from a script that is present but has nothing in it.
MediaAsset::MediaAsset(const URL& url, std::optional<Dictionary> script)
    : m_url(url)
    , m_scripted(script.has_value())
    , m_script(script.value_or(Dictionary()))
{
    // Asked several times per tick of the time observers: read from the script once.
    const Value& seconds = m_script["duration"];
    m_duration = seconds.isNumber() ? MediaTime::makeWithSeconds(seconds.doubleValue(), 600) : MediaTime::indefinite();
    // Track IDs follow the script's order from 1, so the third track listed gets 3.
    int32_t trackID = 1;
    for (const auto& track : m_script["tracks"].arrayValue()) {
        String type = track.dictionaryValue()["mediaType"].stringValue();
        m_tracks.push_back(std::make_shared<AssetTrack>(trackID++, type.isNull() ? String(MediaTypeAudio) : type));
    }
    for (const auto& [characteristic, group] : m_script["mediaSelectionGroups"].dictionaryValue()) {
        if (group.isDictionary())
            m_selectionGroups[characteristic]
                = std::make_shared<MediaSelectionGroup>(characteristic, group.dictionaryValue());
    }
    for (const auto& locale : m_script["chapterLocales"].arrayValue()) {
        if (locale.isString())
            m_chapterLocales.push_back(locale.stringValue());
    }
    for (const auto& [locale, groups] : m_script["chapters"].dictionaryValue()) {
        // Creates the entry even when the locale lists no groups.
        auto& list = m_chapters[locale];
        for (const auto& group : groups.arrayValue()) {
            TimedMetadataGroup timed;
            for (const auto& entry : group.arrayValue()) {
                const auto& fields = entry.dictionaryValue();
                auto item = std::shared_ptr<MetadataItem>(new MetadataItem);
                item->m_commonKey = fields["key"].stringValue();
                // "data" wins over "value": a string is decoded from base64, a value that is data
                // already is taken as it is.
                if (fields["data"].isString())
                    item->m_value = Data::fromBase64(fields["data"].stringValue());
                else if (fields["data"].isData())
                    item->m_value = fields["data"];
                else
                    item->m_value = fields["value"];
                if (fields["href"].isString())
                    item->m_extraAttributes.set("HREF", fields["href"]);
                item->m_time = MediaTime::makeWithSeconds(fields["time"].doubleValue(), 1000);
                item->m_duration = MediaTime::makeWithSeconds(fields["duration"].doubleValue(), 1000);
                item->m_loadDelay = fields["delay"].doubleValue();
                // The first item alone sets the group's span. If it starts at 10 and lasts 5, the
                // group covers 10 to 15, even when a later item lasts longer.
                if (timed.items.empty())
                    timed.timeRange = MediaTimeRange::make(item->m_time, item->m_duration);
                timed.items.push_back(std::move(item));
            }
            list.push_back(std::move(timed));
        }
    }
}

// Groups without a matching item are kept with their time range, so the result lines up index for
// index with the chapters. The items are shared, not copied, so their loading state carries over
// from one call to the next.
std::vector<TimedMetadataGroup> MediaAsset::chapterMetadataGroups(
    const String& localeIdentifier, const std::vector<String>& commonKeys) const
{
    std::vector<TimedMetadataGroup> groups;
    auto found = m_chapters.find(localeIdentifier);
    if (found == m_chapters.end())
        return groups;
    for (const auto& group : found->second) {
        TimedMetadataGroup filtered { group.timeRange, {} };
        // Keys are the outer loop to give their order to the result: asking for title then artwork
        // puts the title first even if the script lists the artwork first. A key given twice adds
        // its items twice.
        for (const auto& key : commonKeys) {
            for (const auto& item : group.items) {
                if (item->commonKey() == key)
                    filtered.items.push_back(item);
            }
        }
        groups.push_back(std::move(filtered));
    }
    return groups;
}

// Called with the loading mutex held, so it must not ask for a key's status. An unscripted asset
// fails every key; a scripted one loads every key, even an unknown one, unless "keyStatus" says
// "failed".
KeyValueStatus MediaAsset::scriptedStatus(const String& key, ErrorRef* error) const
{
    if (!m_scripted) {
        setError(error, Error::make(MediaService::errorDomain, MediaService::FileNotFound));
        return KeyValueStatus::Failed;
    }
    if (m_script["keyStatus"].dictionaryValue()[key].stringValue() == "failed") {
        const Value& code = m_script["keyErrors"].dictionaryValue()[key];
        setError(error,
            code.isNoneOrNull() ? Error::make(MediaService::errorDomain, MediaService::UnknownError)
                                : MediaService::errorFromValue(code));
        return KeyValueStatus::Failed;
    }
    return KeyValueStatus::Loaded;
}

double MediaAsset::loadDelay() const
{
    return m_script["loadDelay"].doubleValue();
}

std::shared_ptr<MediaSelectionGroup> MediaAsset::mediaSelectionGroupForMediaCharacteristic(
    const String& characteristic) const
{
    auto found = m_selectionGroups.find(characteristic);
    return found == m_selectionGroups.end() ? nullptr : found->second;
}

} // namespace pf
