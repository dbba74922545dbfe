#pragma once

#include "platform/av/MediaSelectionGroup.h"

#include <memory>

class GVSubtitlesViewController;

// Told what the user chose in the subtitles chooser when Done is tapped. Both operations are required.
class GVSubtitlesViewControllerDelegate {
public:
    virtual ~GVSubtitlesViewControllerDelegate() = default;
    virtual void subtitlesViewControllerDidCancel(GVSubtitlesViewController&) = 0;
    // The option is null for "Off".
    virtual void subtitlesViewController(GVSubtitlesViewController&,
        const std::shared_ptr<pf::MediaSelectionOption>& didSelectSelectionOption,
        const std::shared_ptr<pf::MediaSelectionGroup>& inSelectionGroup)
        = 0;
};
