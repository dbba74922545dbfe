/*
 * Stands in for the audio and subtitles picker: the media service is told when one is created and
 * each time it is about to appear, and finish ends it. The finished flag lets the dismissal and
 * the completion happen once at most.
 */
#include "platform/av/AudioAndSubtitlesPickerController.h"

#include "platform/av/MediaService.h"

namespace pf {

std::shared_ptr<AudioAndSubtitlesPickerController> AudioAndSubtitlesPickerController::create(
    std::shared_ptr<MediaPlayerItem> item, std::function<void()> completion)
{
    auto picker = std::make_shared<AudioAndSubtitlesPickerController>(std::move(item), std::move(completion));
    MediaService::shared().recordCall("createAudioAndSubtitlesPicker", { { "url", picker->itemURL() } });
    return picker;
}

AudioAndSubtitlesPickerController::AudioAndSubtitlesPickerController(
    std::shared_ptr<MediaPlayerItem> item, std::function<void()> completion)
    : m_item(std::move(item))
    , m_completion(std::move(completion))
{
}

String AudioAndSubtitlesPickerController::itemURL() const
{
    // Gives an empty string without an item or asset, so the recorded calls carry a URL entry
    // either way.
    return m_item && m_item->asset() ? m_item->asset()->url().absoluteString() : String("");
}

void AudioAndSubtitlesPickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    MediaService::shared().recordCall("showAudioAndSubtitlesPicker", { { "url", itemURL() } });
}

void AudioAndSubtitlesPickerController::finish()
{
    if (m_finished)
        return;
    // Set before the dismissal and the completion, so that a finish called from either returns at
    // once.
    m_finished = true;
    // The completion may drop the last reference to the picker.
    auto self = shared_from_this();
    // Moved out so that whatever the completion captured is released when this call ends, not when
    // the picker dies.
    auto completion = std::move(m_completion);
    if (presentingViewController())
        dismissViewControllerAnimated(false);
    if (completion)
        completion();
}

} // namespace pf
