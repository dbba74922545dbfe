/*
 * Answers a request to speed playback up. A failed now-playing check is answered straight away and
 * no rate change is asked for. When the check passes, one PLAY_FASTER step is requested, and the
 * result given to the callback becomes the answer's dictionary.
 */
#include "plugin/POIncreasePlaybackSpeed.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POPlaybackRates.h"
#include "plugin/POUtilities.h"

PF_REGISTER_CLASS(POIncreasePlaybackSpeed, "AssistantIncreasePlaybackSpeed")
{
}

void POIncreasePlaybackSpeed::performWithCompletion(Completion completion)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        // The app refuses the step at its highest speed.
        POUtilities::setPlaybackRate(PLAY_FASTER, pf::AssistantAlreadyAtMaximumPlaybackSpeedErrorCode,
            [answer](std::shared_ptr<pf::AssistantObject> result) { answer(result->dictionary()); });
    });
}

std::shared_ptr<pf::AssistantObject> POIncreasePlaybackSpeed::_validate() const
{
    // The failure built here is itself the answer, so the caller returns right after sending it.
    if (!POUtilities::isPodcastsNowPlaying())
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantCommandUnsupportedByAppErrorCode);
    return nullptr;
}
