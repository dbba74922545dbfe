/*
 * Draws a synthetic still for an asset at a given time, without decoding any media. A copy is
 * recorded first and then checked in a fixed order (asset, time, scripted error, video track), so
 * the first check that fails decides the error. After that the frame size is fitted to the limit,
 * and the time's share of the duration sets both the fill colour and the length of the bar.
 */
#include "platform/av/AssetImageGenerator.h"

#include "platform/av/MediaService.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace pf {

const char* const AssetImageGeneratorErrorDomain = "AssetImageGeneratorErrorDomain";

namespace {

    ErrorRef failure(int64_t code, const char* description)
    {
        return Error::make(
            AssetImageGeneratorErrorDomain, code, Dictionary { { LocalizedDescriptionKey, description } });
    }

} // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::create(std::shared_ptr<MediaAsset> asset)
{
    return std::shared_ptr<AssetImageGenerator>(new AssetImageGenerator(std::move(asset)));
}

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<MediaAsset> asset)
    : m_asset(std::move(asset))
{
}

std::shared_ptr<BitmapImage> AssetImageGenerator::copyImageAtTime(const MediaTime& time, ErrorRef* error) const
{
    // Comes before the checks so that failed copies are recorded too. A time that is not numeric
    // has no seconds and is recorded as null.
    MediaService::shared().recordCall("copyImageAtTime",
        { { "time", time.isNumeric() ? Value(time.seconds()) : Value::null() }, { "maximumWidth", m_maximumSize.width },
            { "maximumHeight", m_maximumSize.height } });
    auto fail = [&](int64_t code, const char* description) -> std::shared_ptr<BitmapImage> {
        if (error)
            *error = failure(code, description);
        return nullptr;
    };
    if (!m_asset)
        return fail(-11800, "The operation could not be completed");
    if (!time.isNumeric())
        return fail(-11800, "The requested time is not a number");
    const Dictionary& script = m_asset->script();
    // Looked at before the tracks, so a scripted failure wins over the missing-track error.
    if (script.contains("frameError"))
        return fail(script["frameError"].int64Value(-11800), "The frame could not be decoded");
    bool hasVideo = std::any_of(m_asset->tracks().begin(), m_asset->tracks().end(),
        [](const auto& track) { return track->mediaType() == "vide"; });
    if (!hasVideo)
        return fail(-11832, "The asset has no video track");

    // These stay in force unless "naturalSize" is a pair of positive numbers.
    double width = 1280;
    double height = 720;
    if (script.contains("naturalSize")) {
        const auto& size = script["naturalSize"].arrayValue();
        if (size.size() == 2 && size[0].doubleValue() > 0 && size[1].doubleValue() > 0) {
            width = size[0].doubleValue();
            height = size[1].doubleValue();
        }
    }
    // Starting at 1 means a frame is never enlarged, and the smaller ratio wins: 1280 x 720 within
    // 320 x 320 gives 0.25 and a frame of 320 x 180.
    double fit = 1;
    if (m_maximumSize.width > 0)
        fit = std::min(fit, m_maximumSize.width / width);
    if (m_maximumSize.height > 0)
        fit = std::min(fit, m_maximumSize.height / height);
    // Rounding down keeps the frame inside the limit; the minimum of 1 keeps a very flat or narrow
    // frame from vanishing.
    auto pixelsWide = std::max<int64_t>(1, static_cast<int64_t>(std::floor(width * fit)));
    auto pixelsHigh = std::max<int64_t>(1, static_cast<int64_t>(std::floor(height * fit)));
    auto bitmap = BitmapContext::create(pixelsWide, pixelsHigh, BitmapContext::Layout::AlphaFirstLittleEndian);
    if (!bitmap)
        return fail(-11800, "The frame is too large");

    // An unknown duration counts as 0 and gives a share of 0, which also avoids dividing by zero.
    double duration = m_asset->duration().isNumeric() ? m_asset->duration().seconds() : 0;
    double seconds = std::max(0.0, time.seconds());
    double share = duration > 0 ? std::clamp(seconds / duration, 0.0, 1.0) : 0;
    auto& context = bitmap->context();
    // At 30 s of 120 s the share is 0.25, so red is 0.35 and blue 0.65.
    context.setFillColor(Color::rgb(0.2 + 0.6 * share, 0.3, 0.8 - 0.6 * share));
    context.fillRect(Rect(0, 0, pixelsWide, pixelsHigh));
    // With that share, a 1280 x 720 frame gets a bar 320 wide and 36 high.
    context.setFillColor(Color::white());
    // The bitmap context is y-up: the bar lies along the bottom edge.
    context.fillRect(Rect(0, 0, pixelsWide * share, std::max(1.0, pixelsHigh / 20.0)));
    return bitmap->makeImage();
}

} // namespace pf
