#pragma once

#include "platform/av/MediaTime.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>

enum GVMediaChapterType : int32_t {
    GVMediaChapterTime = 0,
    GVMediaChapterMetadata = 1,
};

enum GVMediaChapterMetadataType : int32_t {
    GVMediaChapterNone = 0,
    GVMediaChapterTitle = 1,
    GVMediaChapterUrl = 2,
    GVMediaChapterArtwork = 3,
};

// One chapter of a player item: a time chapter (a titled span) or a metadata chapter (a title, link or picture
// attached to a span). A new one has every field zero or none. Filled once by the item's loader, then only read;
// no locking, and the lazy artwork must not be built by two threads at once.
class GVPlayerChapterInfo : public pf::Object {
public:
    pf::String className() const override { return "GVPlayerChapterInfo"; }

    // The prepared picture, built from artworkData on first use: scaled to fit 600 × 600 points when larger, and
    // letter-boxed onto a square of at least 140 points (bands in the colour of its top-right pixel) when not
    // square. Null without artworkData or when the data is no image.
    std::shared_ptr<pf::Image> artwork();

    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    int32_t metadataType() const { return m_metadataType; }
    void setMetadataType(int32_t type) { m_metadataType = type; }
    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String& title) { m_title = title; }
    const pf::URL& externalURL() const { return m_externalURL; }
    void setExternalURL(const pf::URL& url) { m_externalURL = url; }
    const pf::Data& artworkData() const { return m_artworkData; }
    // Drops the prepared artwork, so the next artwork() rebuilds it.
    void setArtworkData(const pf::Data&);
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double time() const { return m_time; }
    void setTime(double time) { m_time = time; }
    const pf::MediaTimeRange& mediaTimeRange() const { return m_mediaTimeRange; }
    void setMediaTimeRange(const pf::MediaTimeRange& range) { m_mediaTimeRange = range; }
    const pf::MediaTimeRange& assetTimeRange() const { return m_assetTimeRange; }
    void setAssetTimeRange(const pf::MediaTimeRange& range) { m_assetTimeRange = range; }

    // Equal by title and link (both when both chapters have both, else the one they share); chapters with neither
    // are equal only to themselves. Times, ranges, types and pictures take no part.
    bool isEqual(const std::shared_ptr<const pf::Object>& other) const;
    // Agrees with isEqual: one constant for every chapter with a title or a link (equality mixes the two fields),
    // else the artwork's identity (which builds it), else 0.
    size_t hash();
    pf::String description() const override;

private:
    std::shared_ptr<pf::Image> m_artwork;
    int32_t m_type { GVMediaChapterTime };
    int32_t m_metadataType { GVMediaChapterNone };
    pf::String m_title;
    pf::URL m_externalURL;
    pf::Data m_artworkData;
    double m_duration { 0 };
    double m_time { 0 };
    pf::MediaTimeRange m_mediaTimeRange;
    pf::MediaTimeRange m_assetTimeRange;
};
