/*
 * Describes one playable media URL to the player, the now-playing display and the user activity,
 * and builds its chapter list from the asset's own metadata. Most fields sit behind one
 * non-recursive mutex, so methods copy what they need under the lock and release it before calling
 * another method that locks. Chapters come in stages: loadChapters picks a locale, collectChapters
 * turns metadata items into chapter records, and assembleChapters derives the playable time
 * chapters, stores the list and posts the notification. Each stage starts from a completion of the
 * one before, so callers read whatever list is stored until the last stage has run.
 */
#include "framework/AV/NowPlaying/Models/GVPlayerItem.h"

#include "framework/AV/NowPlaying/Models/GVPlayerManifest.h"
#include "framework/AV/NowPlaying/Models/UserActivity+GVAVPlayer.h"
#include "framework/Utilities/GVLogger.h"
#include "platform/dispatch/Group.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/text/Locale.h"

#include <algorithm>
#include <cmath>

const char* const GVMediaItemDidLoadChaptersNotification = "GVMediaItemDidLoadChaptersNotification";

namespace {

// Matches the title records made from metadata. The time chapters that assembleChapters derives
// from them carry GVMediaChapterNone, so they do not match.
bool isTitleChapter(const std::shared_ptr<GVPlayerChapterInfo>& chapter)
{
    return chapter->metadataType() == GVMediaChapterTitle;
}

} // namespace

GVPlayerItem::GVPlayerItem()
    : m_chapterLoadingQueue(pf::dispatch::Queue::create("com.vornel.podcasts.playerItem.chapterLoadingQueue"))
{
}

GVPlayerItem::~GVPlayerItem() = default;

std::shared_ptr<GVPlayerItem> GVPlayerItem::initWithUrl(const pf::URL& url)
{
    auto item = std::make_shared<GVPlayerItem>();
    item->m_url = url;
    return item;
}

// Takes the URL from the asset so that url(), equality and the file type check in loadChapters
// work as for an item made from a URL. A null asset leaves the URL unset, and asset() will then
// make one from that unset URL.
std::shared_ptr<GVPlayerItem> GVPlayerItem::initWithAsset(const std::shared_ptr<pf::MediaAsset>& asset)
{
    auto item = std::make_shared<GVPlayerItem>();
    item->m_asset = asset;
    if (asset)
        item->m_url = asset->url();
    return item;
}

// Called by asset() and reset() while they hold m_mutex. An override must not call url(), title()
// or another locking method of this item, because the mutex is not recursive and the thread would
// block on itself.
std::shared_ptr<pf::MediaAsset> GVPlayerItem::createAssetForUrl(const pf::URL& url) const
{
    return pf::MediaAsset::create(url);
}

// Hashes the URL alone, although isEqual also compares the queue index. Equal items still hash
// alike; the same URL at indexes 0 and 3 gives one hash for two unequal items, which is allowed.
size_t GVPlayerItem::hash() const
{
    return url().hash();
}

bool GVPlayerItem::isEqual(const std::shared_ptr<const pf::Object>& other) const
{
    // A null or foreign object fails the cast and compares unequal, so callers may pass a null
    // item.
    auto item = std::dynamic_pointer_cast<const GVPlayerItem>(other);
    if (!item)
        return false;
    if (item.get() == this)
        return true;
    return item->url() == url() && item->manifestIndex() == manifestIndex();
}

std::shared_ptr<pf::MediaAsset> GVPlayerItem::asset()
{
    std::lock_guard lock(m_mutex);
    if (!m_asset) {
        m_asset = createAssetForUrl(m_url);
        // The loaded flag and the cached duration describe one particular asset, so they are
        // cleared under the same lock that installs a new one. Otherwise duration() would go on
        // answering with the previous asset's length.
        m_assetDurationLoaded = false;
        m_loadedAssetDuration.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_release);
    }
    return m_asset;
}

// Prefers the current asset's URL to m_url, as the two can differ after setUrl. Chapters, chapter
// flags and the content item are left as they are.
void GVPlayerItem::reset()
{
    std::lock_guard lock(m_mutex);
    pf::URL url = m_asset ? m_asset->url() : m_url;
    m_asset = createAssetForUrl(url);
    m_assetDurationLoaded = false;
    m_loadedAssetDuration.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_release);
}

// Drops the asset without making a new one; the next asset() call creates it from m_url, not from
// the dropped asset's URL.
void GVPlayerItem::invalidateAsset()
{
    std::lock_guard lock(m_mutex);
    m_asset = nullptr;
    m_assetDurationLoaded = false;
    m_loadedAssetDuration.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_release);
}

// Answers from the atomic cache when it can, then from the asset under the lock, and last from the
// value given to setDuration. With setDuration(60) and an asset of 61.5 seconds it gives 60 until
// the key has loaded and 61.5 from then on.
double GVPlayerItem::duration() const
{
    // Read on every periodic tick: once an asset has loaded its duration it stays loaded, so the asset's key table is
    // asked only until then, and the lock only until then.
    double loaded = m_loadedAssetDuration.load(std::memory_order_acquire);
    // NaN marks the cache as empty. An asset whose loaded duration is itself NaN therefore takes
    // the locked path on each call and still gets NaN back, not the stored m_duration.
    if (!std::isnan(loaded))
        return loaded;
    static const pf::String* const key = new pf::String("duration");
    std::lock_guard lock(m_mutex);
    if (m_asset && !m_assetDurationLoaded)
        m_assetDurationLoaded = m_asset->statusOfValueForKey(*key) == pf::KeyValueStatus::Loaded;
    if (m_assetDurationLoaded) {
        double seconds = m_asset->duration().seconds();
        // Stored while the lock is held, so a concurrent reset() or invalidateAsset() cannot clear
        // the cache first and then have the old asset's duration written over it.
        m_loadedAssetDuration.store(seconds, std::memory_order_release);
        return seconds;
    }
    return m_duration;
}

void GVPlayerItem::setDuration(double duration)
{
    std::lock_guard lock(m_mutex);
    m_duration = duration;
}

void GVPlayerItem::setPlayhead(double playhead)
{
    // The playhead is stored first because updateActivity reads it back through playhead(). An
    // item whose manifest is gone only stores the value.
    m_playhead = playhead;
    if (auto manifest = m_manifest.lock())
        updateActivity(manifest->activity());
}

// Before the tracks have loaded the stored flag is the answer. Afterwards both must agree: an
// audio-only asset gives false even with the flag set, and a visual track does not make an item
// video when the flag is off.
bool GVPlayerItem::isVideo() const
{
    std::shared_ptr<pf::MediaAsset> asset;
    {
        // Only the pointer is copied under the lock; the copy keeps the asset alive while its
        // tracks are examined, even if another thread replaces m_asset meanwhile.
        std::lock_guard lock(m_mutex);
        asset = m_asset;
    }
    if (asset && asset->statusOfValueForKey("tracks") == pf::KeyValueStatus::Loaded) {
        bool visual = std::any_of(asset->tracks().begin(), asset->tracks().end(),
            [](const auto& track) { return track->hasMediaCharacteristic(pf::MediaCharacteristicVisual); });
        return visual && m_video.load();
    }
    return m_video.load();
}

void GVPlayerItem::setIsVideo(bool video)
{
    m_video = video;
}

// True for a file-reference URL or the library scheme. A file URL with an ordinary path gives
// false.
bool GVPlayerItem::isLocal() const
{
    pf::URL location = url();
    // A file-reference URL names the file by its identity, not by a path.
    bool fileReference = location.isFileURL() && location.path().hasPrefix("/.file/id=");
    return fileReference || location.scheme() == "pockel-library";
}

pf::String GVPlayerItem::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

void GVPlayerItem::setTitle(const pf::String& title)
{
    std::lock_guard lock(m_mutex);
    m_title = title;
}

pf::String GVPlayerItem::album() const
{
    std::lock_guard lock(m_mutex);
    return m_album;
}

void GVPlayerItem::setAlbum(const pf::String& album)
{
    std::lock_guard lock(m_mutex);
    m_album = album;
}

pf::String GVPlayerItem::author() const
{
    std::lock_guard lock(m_mutex);
    return m_author;
}

void GVPlayerItem::setAuthor(const pf::String& author)
{
    std::lock_guard lock(m_mutex);
    m_author = author;
}

pf::URL GVPlayerItem::url() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void GVPlayerItem::setUrl(const pf::URL& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

std::vector<std::shared_ptr<pf::MutableMetadataItem>> GVPlayerItem::externalMetadata() const
{
    std::vector<std::shared_ptr<pf::MutableMetadataItem>> items;
    auto add = [&](const char* identifier, const pf::String& value) {
        if (value.isEmpty())
            return;
        auto item = pf::MutableMetadataItem::create();
        item->setIdentifier(identifier);
        // "und" is the language tag for undetermined, which fits as the item does not know the
        // language of its titles.
        item->setExtendedLanguageTag("und");
        item->setValue(value);
        items.push_back(std::move(item));
    };
    add(pf::MetadataCommonIdentifierTitle, title());
    add(pf::MetadataIdentifierTrackSubTitle, author());
    return items;
}

// Not const, because asking for the identifier creates the asset when there is none yet.
pf::String GVPlayerItem::contentItemIdentifier()
{
    auto current = asset();
    if (!current || current->url().isNull())
        return "";
    return current->url().absoluteString();
}

std::shared_ptr<pf::NowPlayingContentItem> GVPlayerItem::contentItem()
{
    // Asked for every ten seconds of playback: the identifier is only worked out for the item's first one.
    {
        std::lock_guard lock(m_mutex);
        if (m_contentItem)
            return m_contentItem;
    }
    // Worked out between the two locked sections because contentItemIdentifier() calls asset(),
    // which takes the same mutex.
    pf::String identifier = contentItemIdentifier();
    bool created = false;
    std::shared_ptr<pf::NowPlayingContentItem> item;
    {
        std::lock_guard lock(m_mutex);
        // Checked again because another thread may have created the item while the lock was free.
        // The first to get here wins, and the identifier computed by the other is discarded.
        if (!m_contentItem) {
            m_contentItem = std::make_shared<pf::NowPlayingContentItem>(identifier);
            created = true;
        }
        item = m_contentItem;
    }
    // Only the creating call fills the item in, and it does so after unlocking because
    // updateContentItem takes the lock itself.
    if (created)
        updateContentItem();
    return item;
}

// Copies the item's present facts into the content item if one exists, and never creates one. The
// setters do not call this, so a new title or playhead needs another call to show up.
void GVPlayerItem::updateContentItem()
{
    std::shared_ptr<pf::NowPlayingContentItem> item;
    {
        std::lock_guard lock(m_mutex);
        item = m_contentItem;
    }
    if (!item)
        return;
    using Keys = pf::NowPlayingContentItem;
    // Goes through chapters(), so describing an item can start its chapter load. Until that
    // finishes the count is normally 0 and the item is not a container; with three time chapters
    // it reports 3 and becomes one.
    auto children = static_cast<uint64_t>(timeChapters().size());
    item->setValue(Keys::AlbumArtistNameKey, album());
    item->setValue(Keys::TrackArtistNameKey, author());
    item->setValue(Keys::TitleKey, title());
    item->setValue(Keys::DurationKey, duration());
    item->setValue(Keys::ElapsedTimeKey, playhead());
    item->setValue(Keys::PlaybackRateKey, 0.0);
    item->setValue(Keys::AlbumNameKey, album());
    item->setValue(Keys::NumberOfChildrenKey, children);
    item->setValue(Keys::ContainerKey, children > 0);
    item->setValue(Keys::HasArtworkKey, true);
    item->setValue(Keys::ArtworkIdentifierKey, artworkIdentifier());
    item->setValue(Keys::LegacyUniqueIdentifierKey, static_cast<uint64_t>(item->identifier().hash()));
}

// The next contentItem() call builds and fills a new object; holders of the old one keep it, but
// updateContentItem no longer reaches it.
void GVPlayerItem::invalidateContentItem()
{
    std::lock_guard lock(m_mutex);
    m_contentItem = nullptr;
}

bool GVPlayerItem::_isContentItemLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_contentItem != nullptr;
}

void GVPlayerItem::updateActivity(const std::shared_ptr<pf::UserActivity>& activity) const
{
    // A manifest without an activity type hands over null, so this is an ordinary case.
    if (!activity)
        return;
    activity->setTitle(title());
    activity->setSubtitle(album());
    UserActivity_GVAVPlayer::setItemTitle(*activity, title());
    UserActivity_GVAVPlayer::setContainerTitle(*activity, album());
    UserActivity_GVAVPlayer::setCurrentTime(*activity, playhead());
}

void GVPlayerItem::retrieveArtwork(const ArtworkCompletion& completion, const pf::Size&)
{
    if (completion)
        completion(nullptr);
}

void GVPlayerItem::retrieveArtwork(const ArtworkCompletion& completion, const pf::Size& size, double atTime)
{
    for (const auto& chapter : metadataChapters()) {
        if (chapter->metadataType() == GVMediaChapterArtwork && chapter->time() <= atTime
            && atTime < chapter->time() + chapter->duration()) {
            if (completion)
                completion(chapter->artwork());
            return;
        }
    }
    retrieveArtwork(completion, size);
}

GVPlayerItem::Chapters GVPlayerItem::chapters()
{
    if (!m_areChaptersLoaded.load())
        loadChapters();
    std::lock_guard lock(m_mutex);
    return m_chapters;
}

// Replaces the list without touching the loaded flag. An m4a item that has not loaded yet will
// still start its load, and assembleChapters then overwrites a list set here.
void GVPlayerItem::setChapters(Chapters chapters)
{
    std::lock_guard lock(m_mutex);
    m_chapters = std::move(chapters);
}

GVPlayerItem::Chapters GVPlayerItem::timeChapters()
{
    Chapters all = chapters();
    Chapters result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
        [](const auto& chapter) { return chapter->type() == GVMediaChapterTime; });
    return result;
}

GVPlayerItem::Chapters GVPlayerItem::metadataChapters()
{
    Chapters all = chapters();
    Chapters result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
        [](const auto& chapter) { return chapter->type() == GVMediaChapterMetadata; });
    return result;
}

// Starts the chain that ends in assembleChapters and returns at once. The shared item is captured
// by the callbacks, so it lives until they have run; it must be owned by a shared_ptr for
// shared_from_this to work.
void GVPlayerItem::loadChapters()
{
    if (m_areChaptersLoaded.load() || m_areChaptersLoading.load())
        return;
    // Tested before the loading flag is claimed, so other file types are never marked as loading.
    // The extension is lowercased first, so "M4A" passes too.
    if (url().path().pathExtension().lowercase() != "m4a")
        return;
    // Only one caller starts the load.
    if (m_areChaptersLoading.exchange(true))
        return;
    auto self = std::static_pointer_cast<GVPlayerItem>(shared_from_this());
    auto media = asset();
    media->loadValuesAsynchronously({ "availableChapterLocales" }, [self, media] {
        pf::ErrorRef error;
        auto status = media->statusOfValueForKey("availableChapterLocales", &error);
        if (status != pf::KeyValueStatus::Loaded) {
            auto logger = GVLogger::sharedLogger();
            logger->logFile("GVPlayerItem.cpp", __LINE__, "Unable to load availableChapterLocales with status: %d",
                static_cast<int32_t>(status));
            if (error)
                logger->logFile("GVPlayerItem.cpp", __LINE__, "Error: [%d %@] %@", static_cast<int32_t>(error->code()),
                    error->domain(), error->userInfo().description());
            // Clearing the flag lets a later chapters() call try again after a failure.
            self->m_areChaptersLoading = false;
            return;
        }
        const auto& locales = media->availableChapterLocales();
        if (locales.empty())
            return; // stays loading, by design: such an asset never gets chapters
        // The first available locale is the fallback. Preferred languages are tried in the user's
        // order and must match exactly: with en and fr available and the identifiers de, then fr
        // preferred, the result is fr; with only de preferred it is en.
        pf::String chosen = locales.front();
        bool matched = false;
        for (const auto& language : pf::Locale::preferredLanguages()) {
            pf::String identifier = pf::Locale(language).identifier();
            for (const auto& available : locales) {
                if (available == identifier) {
                    chosen = available;
                    matched = true;
                    break;
                }
            }
            if (matched)
                break;
        }
        std::vector<std::shared_ptr<pf::MetadataItem>> items;
        for (const auto& group :
            media->chapterMetadataGroups(chosen, { pf::MetadataCommonKeyTitle, pf::MetadataCommonKeyArtwork })) {
            items.insert(items.end(), group.items.begin(), group.items.end());
        }
        self->collectChapters(items);
    });
}

// Loads the metadata items in parallel and turns titles, links and artwork into chapter records,
// then hands them on once every item has reported. An item with another common key yields no
// record.
void GVPlayerItem::collectChapters(const std::vector<std::shared_ptr<pf::MetadataItem>>& items)
{
    auto collected = std::make_shared<Chapters>();
    collected->reserve(items.size());
    auto group = std::make_shared<pf::dispatch::Group>();
    auto collecting = pf::dispatch::Queue::create("com.vornel.podcasts.playeritemchapters");
    auto self = std::static_pointer_cast<GVPlayerItem>(shared_from_this());
    auto whitespace = pf::CharacterSet::whitespaceAndNewlines();
    for (const auto& item : items) {
        // Each enter is paired with the leave at the end of the callback, which is also reached
        // for rejected items. A missed leave would keep the group from ever finishing and the
        // chapters from loading.
        group->enter();
        item->loadValuesAsynchronously({ "commonKey", "extraAttributes", "value", "time", "duration" },
            [item, group, collecting, collected, whitespace] {
                std::shared_ptr<GVPlayerChapterInfo> chapter;
                if (item->commonKey() == pf::MetadataCommonKeyTitle) {
                    chapter = std::make_shared<GVPlayerChapterInfo>();
                    chapter->setType(GVMediaChapterMetadata);
                    const pf::Value& href = item->extraAttributes()["HREF"];
                    // The link is only kept for whoever shows the chapter; nothing here follows it.
                    if (href.isString()) {
                        chapter->setMetadataType(GVMediaChapterUrl);
                        chapter->setExternalURL(pf::URL::fromString(href.stringValue()));
                        pf::String text = item->stringValue();
                        // A link without text shows its address as the title. The emptiness test
                        // below concerns plain titles only, so a link whose text trims to nothing
                        // is kept.
                        chapter->setTitle(text.isNull() ? href.stringValue() : text.trimming(whitespace));
                    } else {
                        chapter->setMetadataType(GVMediaChapterTitle);
                        chapter->setTitle(item->stringValue().trimming(whitespace));
                    }
                } else if (item->commonKey() == pf::MetadataCommonKeyArtwork) {
                    chapter = std::make_shared<GVPlayerChapterInfo>();
                    chapter->setType(GVMediaChapterMetadata);
                    chapter->setMetadataType(GVMediaChapterArtwork);
                    chapter->setArtworkData(item->dataValue());
                }
                if (chapter) {
                    chapter->setDuration(item->duration().seconds());
                    // Written as a negated comparison so that a NaN duration, for which every
                    // comparison is false, is rejected along with those under 0.05 seconds.
                    bool tooShort = !(chapter->duration() >= 0.05);
                    bool untitled = chapter->metadataType() == GVMediaChapterTitle && chapter->title().isEmpty();
                    if (!tooShort && !untitled) {
                        // Callbacks may run at the same time, so the list is touched only on this
                        // queue. The search and the append share one block; split apart, two equal
                        // chapters could both find the list without them.
                        collecting->sync([&] {
                            bool known = std::any_of(collected->begin(), collected->end(),
                                [&](const auto& other) { return other->isEqual(chapter); });
                            if (known)
                                return;
                            chapter->setTime(item->time().seconds());
                            auto range = pf::MediaTimeRange::make(item->time(), item->duration());
                            chapter->setMediaTimeRange(range);
                            chapter->setAssetTimeRange(range);
                            collected->push_back(chapter);
                        });
                    }
                }
                group->leave();
            });
    }
    group->notify(m_chapterLoadingQueue, [self, collected, group] {
        // The last chapter runs to the end of the item, so the duration is loaded before anything is assembled.
        auto media = self->asset();
        media->loadValuesAsynchronously({ "duration" }, [self, collected] {
            // Moves back to the chapter queue, since the load completion need not run there. The
            // load's status is not examined; assembleChapters copes with a duration that is
            // missing.
            self->m_chapterLoadingQueue->async([self, collected] { self->assembleChapters(collected); });
        });
    });
}

// Derives contiguous time chapters from the title records and merges both into one list. Titles at
// 5 and 20 seconds, each 10 long, in an item of 60.4 seconds give time chapters 0 to 20 and 20 to
// 60, while the title records keep their own times.
void GVPlayerItem::assembleChapters(const std::shared_ptr<Chapters>& collected)
{
    Chapters& list = *collected;
    Chapters titles;
    std::copy_if(list.begin(), list.end(), std::back_inserter(titles), isTitleChapter);
    // Items finish loading in no fixed order, and the loop below needs each title's successor in
    // time to be the next element.
    std::stable_sort(titles.begin(), titles.end(), [](const auto& a, const auto& b) { return a->time() < b->time(); });
    std::shared_ptr<GVPlayerChapterInfo> previous;
    for (const auto& title : titles) {
        auto chapter = std::make_shared<GVPlayerChapterInfo>();
        chapter->setType(GVMediaChapterTime);
        chapter->setMetadataType(GVMediaChapterNone);
        chapter->setTime(title->time());
        chapter->setDuration(title->duration());
        chapter->setMediaTimeRange(title->mediaTimeRange());
        chapter->setAssetTimeRange(title->assetTimeRange());
        chapter->setTitle(title->title());
        // The list shares the pointer, so the later adjustments made through previous also show in
        // the list.
        list.push_back(chapter);
        if (previous) {
            // The earlier chapter is stretched or cut to end where this one starts, leaving
            // neither gap nor overlap: 0 to 15 followed by a start at 20 becomes 0 to 20, and by a
            // start at 12 becomes 0 to 12.
            auto start = previous->mediaTimeRange().start;
            auto length = chapter->mediaTimeRange().start.subtracting(start);
            previous->setDuration(length.seconds());
            previous->setMediaTimeRange(pf::MediaTimeRange::make(start, length));
            previous->setAssetTimeRange(pf::MediaTimeRange::make(start, length));
        } else if (chapter->time() != 0) {
            auto end = chapter->mediaTimeRange().end();
            // Must come before the time is set to 0, as it needs the old start: a first chapter at
            // 5 lasting 10 becomes 0 to 15. The old end then serves as the length of the new
            // range, which starts at zero.
            chapter->setDuration(chapter->time() + chapter->duration());
            chapter->setTime(0);
            auto range = pf::MediaTimeRange::make(pf::MediaTime::make(0, end.timescale > 0 ? end.timescale : 1), end);
            chapter->setMediaTimeRange(range);
            chapter->setAssetTimeRange(range);
        }
        previous = chapter;
    }
    if (previous) {
        double itemDuration = duration();
        double start = previous->mediaTimeRange().start.seconds();
        // An unknown duration, or one that ends before the chapter starts, leaves the chapter its own length.
        if (std::isfinite(itemDuration) && std::round(itemDuration) > start) {
            auto end = pf::MediaTime::makeWithSeconds(std::round(itemDuration), 1);
            auto length = end.subtracting(previous->mediaTimeRange().start);
            previous->setDuration(length.seconds());
            auto range = pf::MediaTimeRange::make(previous->mediaTimeRange().start, length);
            previous->setMediaTimeRange(range);
            previous->setAssetTimeRange(range);
        }
    }
    // The stable sort keeps metadata records ahead of a time chapter with the same start, because
    // the time chapters were appended after them.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return pf::MediaTime::compare(a->mediaTimeRange().start, b->mediaTimeRange().start) < 0;
    });
    // Stored before the loaded flag goes up, so whoever sees the flag set, or receives the
    // notification, finds the finished list.
    setChapters(list);
    m_areChaptersLoading = false;
    m_areChaptersLoaded = true;
    auto self = shared_from_this();
    pf::dispatch::Queue::main()->async(
        [self] { pf::NotificationCenter::defaultCenter()->post(GVMediaItemDidLoadChaptersNotification, self); });
}
