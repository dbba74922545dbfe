/*
 * Answers a request to slow playback down. It first checks that podcasts are what is now playing
 * and, if not, answers with that failure and leaves the rate alone. Otherwise it asks for one
 * PLAY_SLOWER step and answers with the dictionary of whatever result the callback receives.
 */
#include "plugin/PODecreasePlaybackSpeed.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POPlaybackRates.h"
#include "plugin/POUtilities.h"

PF_REGISTER_CLASS(PODecreasePlaybackSpeed, "AssistantDecreasePlaybackSpeed")
{
}

void PODecreasePlaybackSpeed::performWithCompletion(Completion completion)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        // The app refuses the step at its lowest speed.
        POUtilities::setPlaybackRate(PLAY_SLOWER, pf::AssistantAlreadyAtMinimumPlaybackSpeedErrorCode,
            [answer](std::shared_ptr<pf::AssistantObject> result) { answer(result->dictionary()); });
    });
}

std::shared_ptr<pf::AssistantObject> PODecreasePlaybackSpeed::_validate() const
{
    if (!POUtilities::isPodcastsNowPlaying())
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantCommandUnsupportedByAppErrorCode);
    // Null means no objection: performWithCompletion goes on to the rate change.
    return nullptr;
}
