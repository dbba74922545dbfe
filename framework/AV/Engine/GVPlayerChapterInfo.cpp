/*
 * Turns a chapter's raw picture bytes into a square image and gives chapters their equality, hash
 * and log text. The image is made at the first artwork() call and cached until setArtworkData()
 * replaces the bytes. Because hash() may ask for the artwork too, hashing a chapter without title
 * and link can decode a picture and fill that cache.
 */
#include "framework/AV/Engine/GVPlayerChapterInfo.h"

#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/graphics/ImageContext.h"

#include <cstdio>
#include <functional>

namespace {

constexpr double maximumArtworkSide = 600;
constexpr double minimumSquareSide = 140;

const char* typeName(int32_t type)
{
    switch (type) {
    case GVMediaChapterTime:
        return "GVMediaChapterTime";
    case GVMediaChapterMetadata:
        return "GVMediaChapterMetadata";
    }
    return nullptr;
}

// GVMediaChapterNone has no case and yields null like an unknown value, so a new chapter is
// described with metadata_type=(null).
const char* metadataTypeName(int32_t type)
{
    switch (type) {
    case GVMediaChapterTitle:
        return "GVMediaChapterTitle";
    case GVMediaChapterUrl:
        return "GVMediaChapterUrl";
    case GVMediaChapterArtwork:
        return "GVMediaChapterArtwork";
    }
    return nullptr;
}

std::shared_ptr<pf::Image> prepareArtwork(const pf::Data& data)
{
    auto image = pf::Image::fromData(data);
    if (!image)
        return nullptr;
    pf::Size size = image->size();
    // One side over the limit is enough. A 1200 × 800 picture scaled to fit becomes 600 × 400, and
    // the size is read again below because the squaring works from the scaled picture.
    if (size.width > maximumArtworkSide || size.height > maximumArtworkSide) {
        image = Image_GVAdditions::imageWithSizePreserveAspectRatio(
            image, pf::Size { maximumArtworkSide, maximumArtworkSide }, true);
        if (!image)
            return nullptr;
        size = image->size();
    }
    // A square picture is returned as it is, even below the minimum side: 50 × 50 stays 50 × 50.
    if (size.width == size.height)
        return image;
    // The longer side decides, but not below 140: 600 × 400 gets a side of 600, 100 × 60 gets 140.
    // The picture keeps its own size inside the square.
    double side = std::fmax(std::fmax(size.width, size.height), minimumSquareSide);
    // Clamped before the cast, so a width below 1 gives column 0 and not a negative number wrapped
    // to a huge unsigned one.
    uint64_t x = static_cast<uint64_t>(pf::clampToInteger(size.width - 1, 0, INT64_MAX));
    uint64_t pixel = Image_GVAdditions::colorAtPixelX(image, x, 0);
    // Unpacks alpha, red, green and blue from the high byte down: 0xFF336699 gives 0.2, 0.4, 0.6
    // with alpha 1.
    pf::Color band = pf::Color::rgb(((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
        (pixel & 0xFF) / 255.0, ((pixel >> 24) & 0xFF) / 255.0);
    if (!pf::ImageContext::begin(pf::Size { side, side }, true, image->scale()))
        return nullptr;
    pf::GraphicsContext* context = pf::ImageContext::current();
    // The whole square is filled first and the picture drawn over it, so the band colour stays
    // visible just where the picture does not cover it.
    context->setFillColor(band);
    context->fillRect(pf::Rect(0, 0, side, side));
    image->drawInRect(
        GVRectCenterRectInRect(pf::Rect(pf::Point(), size), pf::Rect(0, 0, side, side)), pf::BlendMode::Normal, 1.0);
    // Read while the context is still current, hence before end(). A new early return between
    // begin() and end() would leave the context open.
    auto square = pf::ImageContext::image();
    pf::ImageContext::end();
    return square;
}

} // namespace

std::shared_ptr<pf::Image> GVPlayerChapterInfo::artwork()
{
    if (m_artwork)
        return m_artwork;
    if (m_artworkData.isNull())
        return nullptr;
    // A failed decode leaves the cache null, so the next call tries the same data again.
    m_artwork = prepareArtwork(m_artworkData);
    return m_artwork;
}

void GVPlayerChapterInfo::setArtworkData(const pf::Data& data)
{
    m_artworkData = data;
    m_artwork.reset();
}

bool GVPlayerChapterInfo::isEqual(const std::shared_ptr<const pf::Object>& other) const
{
    // Identity comes first because a chapter with neither title nor link would otherwise fail to
    // equal itself.
    if (other.get() == this)
        return true;
    auto chapter = std::dynamic_pointer_cast<const GVPlayerChapterInfo>(other);
    if (!chapter)
        return false;
    // A field counts only when both chapters have it. ("Intro", link A) equals ("Intro", no link),
    // but not ("Intro", link B); a title-only and a link-only chapter share nothing and end at
    // false.
    bool titles = !m_title.isNull() && !chapter->m_title.isNull();
    bool links = !m_externalURL.isNull() && !chapter->m_externalURL.isNull();
    if (titles && links)
        return m_title == chapter->m_title && m_externalURL == chapter->m_externalURL;
    if (titles)
        return m_title == chapter->m_title;
    if (links)
        return m_externalURL == chapter->m_externalURL;
    return false;
}

size_t GVPlayerChapterInfo::hash()
{
    // Equality compares titles for one pair and links for another, so (title, link) equals both (title) and
    // (link): no field's hash can agree with it, only one value shared by all of them.
    constexpr size_t titledOrLinked = 0x43484150;
    if (!m_title.isNull() || !m_externalURL.isNull())
        return titledOrLinked;
    // Such a chapter equals only itself, so the image's address will do as a hash; it may change
    // after setArtworkData() drops the image.
    if (auto image = artwork())
        return std::hash<const pf::Image*>()(image.get());
    return 0;
}

pf::String GVPlayerChapterInfo::description() const
{
    // snprintf stops at the end of each buffer, so a huge double, which %f writes out in full,
    // shortens the text but cannot overrun it.
    char address[32];
    std::snprintf(address, sizeof(address), "<%p>", static_cast<const void*>(this));
    char times[96];
    std::snprintf(times, sizeof(times), "time=%f duration=%f", m_time, m_duration);
    auto nameOrNull = [](const char* name) { return name ? pf::String(name) : pf::String("(null)"); };
    return pf::String(address) + " type=" + nameOrNull(typeName(m_type))
        + " metadata_type=" + nameOrNull(metadataTypeName(m_metadataType)) + " title=\""
        + (m_title.isNull() ? pf::String("(null)") : m_title) + "\" url=\"" + m_externalURL.description() + "\" "
        + pf::String(times) + " mediaTimeRange=" + m_mediaTimeRange.description()
        + " assetTimeRange=" + m_assetTimeRange.description();
}
