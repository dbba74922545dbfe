/*
 * Checks a request for a playback speed and passes it to the now-playing application. _validate
 * runs first, and its failure, if there is one, is the answer. Otherwise the answer comes later
 * from the callback of POUtilities::setPlaybackRate.
 */
#include "plugin/POSetPlaybackSpeed.h"

#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POPlaybackRates.h"
#include "plugin/POUtilities.h"

PF_REGISTER_CLASS(POSetPlaybackSpeed, "AssistantSetPlaybackSpeed")
{
}

void POSetPlaybackSpeed::performWithCompletion(Completion completion)
{
    POUtilities::answerExactlyOnce(std::move(completion), [this](const POUtilities::Answer& answer) {
        if (auto failure = _validate()) {
            answer(failure->dictionary());
            return;
        }
        // The callback holds a copy of answer and not this, so it does not need the command to be
        // alive when the reply comes.
        POUtilities::setPlaybackRate(static_cast<float>(scalingFactor()),
            pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode,
            [answer](std::shared_ptr<pf::AssistantObject> result) { answer(result->dictionary()); });
    });
}

std::shared_ptr<pf::AssistantObject> POSetPlaybackSpeed::_validate() const
{
    // This check comes first and may block for up to nowPlayingTimeout. A factor of 3 while
    // another app plays is therefore reported as unsupported by the app.
    if (!POUtilities::isPodcastsNowPlaying())
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(pf::AssistantCommandUnsupportedByAppErrorCode);
    // Written so that a factor that is not a number is refused too.
    double factor = scalingFactor();
    // Both bounds are allowed. The test is made on the double, as 2.00000001 would round to 2.0 as
    // a float, and it also keeps out PLAY_FASTER and PLAY_SLOWER.
    if (!(factor >= static_cast<double>(MIN_PLAYBACK_RATE) && factor <= static_cast<double>(MAX_PLAYBACK_RATE)))
        return pf::AssistantCommandFailed::commandFailedWithErrorCode(
            pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode);
    return nullptr;
}
