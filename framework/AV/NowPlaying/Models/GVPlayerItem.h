#pragma once

#include "framework/AV/Engine/GVPlayerChapterInfo.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/NowPlayingInfoCenter.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserActivity.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class GVPlayerManifest;

// Posted on the main queue with the item as object when its chapters have loaded.
extern const char* const GVMediaItemDidLoadChaptersNotification;

// The unit the player engine plays: one media URL, the titles shown for it, its duration and playhead, its place in
// a play queue, its chapters and the now-playing content item that describes it. Used from the player queue and the
// main thread: the fields other threads write (chapters, the chapter flags, the playhead, the asset) are locked or
// atomic. Subclasses may override the hooks; none exists in this system.
class GVPlayerItem : public pf::Object {
public:
    using Chapters = std::vector<std::shared_ptr<GVPlayerChapterInfo>>;

    GVPlayerItem();
    static std::shared_ptr<GVPlayerItem> initWithUrl(const pf::URL&);
    static std::shared_ptr<GVPlayerItem> initWithAsset(const std::shared_ptr<pf::MediaAsset>&);
    ~GVPlayerItem() override;
    pf::String className() const override { return "GVPlayerItem"; }

    // Every asset the item makes comes from here (no options).
    virtual std::shared_ptr<pf::MediaAsset> createAssetForUrl(const pf::URL&) const;
    size_t hash() const;
    // Same URL and same queue index; the same URL at two places of one queue gives two unequal items.
    bool isEqual(const std::shared_ptr<const pf::Object>& other) const;

    // Made on first use from url.
    std::shared_ptr<pf::MediaAsset> asset();
    // A fresh asset for the current asset's URL.
    void reset();
    void invalidateAsset();

    // The asset's duration once its "duration" key has loaded, else the stored one; asking never starts a load.
    double duration() const;
    void setDuration(double);
    double playhead() const { return m_playhead.load(); }
    // Stores, then writes the item's facts into the queue's user activity.
    void setPlayhead(double);
    bool isVideo() const;
    void setIsVideo(bool);
    bool isLocal() const;
    virtual bool isPlayable() const { return true; }
    virtual void notifyUserIsNotPlayable() { }
    pf::String subtitle() const { return album(); }

    pf::String title() const;
    void setTitle(const pf::String&);
    pf::String album() const;
    void setAlbum(const pf::String&);
    pf::String author() const;
    void setAuthor(const pf::String&);
    pf::URL url() const;
    void setUrl(const pf::URL&);
    std::shared_ptr<GVPlayerManifest> manifest() const { return m_manifest.lock(); }
    void setManifest(const std::shared_ptr<GVPlayerManifest>& manifest) { m_manifest = manifest; }
    uint64_t manifestIndex() const { return m_manifestIndex.load(); }
    void setManifestIndex(uint64_t index) { m_manifestIndex = index; }

    // A title item (common title, "und") when the title is not empty, then a track-subtitle item with the author.
    std::vector<std::shared_ptr<pf::MutableMetadataItem>> externalMetadata() const;
    virtual void beginLoadingArtworkForAVPlayerItem(const std::shared_ptr<pf::MediaPlayerItem>&) { }
    // The asset URL's absolute string, "" without one.
    pf::String contentItemIdentifier();
    pf::String artworkIdentifier() { return contentItemIdentifier(); }
    std::shared_ptr<pf::NowPlayingContentItem> contentItem();
    void updateContentItem();
    void invalidateContentItem();
    bool _isContentItemLoaded() const;
    void updateActivity(const std::shared_ptr<pf::UserActivity>&) const;

    using ArtworkCompletion = std::function<void(std::shared_ptr<pf::Image>)>;
    // Calls the completion at once with no image (a hook for subclasses).
    virtual void retrieveArtwork(const ArtworkCompletion&, const pf::Size&);
    void retrieveArtwork(const ArtworkCompletion&, const pf::Size&, double atTime);

    // Starts a load when none has run; answers what is stored now (empty while the first load runs).
    Chapters chapters();
    void setChapters(Chapters);
    Chapters timeChapters();
    Chapters metadataChapters();
    void loadChapters();
    bool areChaptersLoaded() const { return m_areChaptersLoaded.load(); }
    bool areChaptersLoading() const { return m_areChaptersLoading.load(); }

private:
    void collectChapters(const std::vector<std::shared_ptr<pf::MetadataItem>>&);
    void assembleChapters(const std::shared_ptr<Chapters>& collected);

    pf::dispatch::QueueRef m_chapterLoadingQueue;
    std::atomic<bool> m_video { false };
    std::atomic<bool> m_areChaptersLoaded { false };
    std::atomic<bool> m_areChaptersLoading { false };
    mutable std::mutex m_mutex; // fields below, and the content item's creation
    std::shared_ptr<pf::MediaAsset> m_asset;
    mutable bool m_assetDurationLoaded { false }; // m_asset's duration key has loaded, which it never unloads
    // That loaded duration, read on every periodic tick without the lock; NaN until it has loaded. Written under the
    // lock, and cleared with each change of asset.
    mutable std::atomic<double> m_loadedAssetDuration { std::numeric_limits<double>::quiet_NaN() };
    pf::String m_title;
    pf::String m_album;
    pf::String m_author;
    pf::URL m_url;
    double m_duration { 0 };
    std::atomic<double> m_playhead { 0 };
    std::weak_ptr<GVPlayerManifest> m_manifest;
    std::atomic<uint64_t> m_manifestIndex { 0 };
    Chapters m_chapters;
    bool m_hasChapters { false };
    std::shared_ptr<pf::NowPlayingContentItem> m_contentItem;
};
