#pragma once

#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"

#include <memory>

namespace pf {

extern const char* const AssetImageGeneratorErrorDomain;

// Still frames of an asset. Headless, a frame is synthetic: the asset's scripted "naturalSize" (default 1280 x 720)
// filled with a colour that moves with the time, and a white bar showing the time's share of the duration. A
// scenario can make every copy fail with "frameError" (an error code). Synchronous, on the caller's thread; each
// copy is recorded.
class AssetImageGenerator {
public:
    static std::shared_ptr<AssetImageGenerator> create(std::shared_ptr<MediaAsset>);

    // Zero in either dimension means no limit; the frame keeps its aspect inside the limit.
    Size maximumSize() const { return m_maximumSize; }
    void setMaximumSize(Size size) { m_maximumSize = size; }
    const MediaTime& requestedTimeToleranceBefore() const { return m_toleranceBefore; }
    void setRequestedTimeToleranceBefore(const MediaTime& tolerance) { m_toleranceBefore = tolerance; }
    const MediaTime& requestedTimeToleranceAfter() const { return m_toleranceAfter; }
    void setRequestedTimeToleranceAfter(const MediaTime& tolerance) { m_toleranceAfter = tolerance; }

    // Null with the error for an invalid time, an asset without a video track or a scripted failure.
    std::shared_ptr<BitmapImage> copyImageAtTime(const MediaTime&, ErrorRef* error = nullptr) const;

private:
    explicit AssetImageGenerator(std::shared_ptr<MediaAsset>);

    std::shared_ptr<MediaAsset> m_asset;
    Size m_maximumSize;
    MediaTime m_toleranceBefore { MediaTime::zero() };
    MediaTime m_toleranceAfter { MediaTime::zero() };
};

} // namespace pf
