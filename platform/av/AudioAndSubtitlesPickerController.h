#pragma once

#include "platform/av/MediaPlayerItem.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace pf {

// The system's picker of an item's audio and subtitle options. Headless: it shows a placeholder view, records in
// the media service what it was made and shown for ("createAudioAndSubtitlesPicker", "showAudioAndSubtitlesPicker",
// each with the asset's URL), and finishes when told to, as the user's Done would.
class AudioAndSubtitlesPickerController : public ViewController {
public:
    static std::shared_ptr<AudioAndSubtitlesPickerController> create(
        std::shared_ptr<MediaPlayerItem>, std::function<void()> completion);

    const std::shared_ptr<MediaPlayerItem>& item() const { return m_item; }
    // The controller whose orientation the picker keeps while it is up.
    std::shared_ptr<ViewController> orientationSource() const { return m_orientationSource.lock(); }
    void setOrientationSource(const std::shared_ptr<ViewController>& source) { m_orientationSource = source; }

    // Dismisses the picker from its presenter, when it has one, and runs the completion; only the first call does
    // anything.
    void finish();
    bool isFinished() const { return m_finished; }

    void viewWillAppear(bool animated) override;
    String className() const override { return "AudioAndSubtitlesPickerController"; }

    AudioAndSubtitlesPickerController(std::shared_ptr<MediaPlayerItem>, std::function<void()> completion);

private:
    String itemURL() const;

    std::shared_ptr<MediaPlayerItem> m_item;
    std::function<void()> m_completion;
    std::weak_ptr<ViewController> m_orientationSource;
    bool m_finished { false };
};

} // namespace pf
