/*
 * Ranks the reasons an episode cannot be played and maps each code to a short label, a long
 * message or a dialog. A caller gets a code from unavailableReasonForEpisode and passes it to the
 * other methods, which work from the code alone and never see the episode. Whatever concerns the
 * network is asked of MTReachability at the time of the call, so its wording follows the
 * connection as it is then.
 */
#include "podcasts/Classes/Utility/MTEpisodeUnavailableUtil.h"

#include "platform/foundation/Format.h"
#include "platform/fs/Bundle.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTReachability.h"

namespace {

pf::String localized(const char* key)
{
    return pf::Bundle::mainBundle()->localizedString(key, "", pf::String());
}

} // namespace

uint64_t MTEpisodeUnavailableUtil::unavailableReasonForEpisode(const std::shared_ptr<const MTEpisode>& episode)
{
    // A restricted episode stays restricted even when downloaded; a downloaded one is never gone or offline.
    if (episode && episode->isRestricted())
        return MTEpisodeUnavailableReasonRestricted;
    bool downloaded = episode && episode->isDownloaded();
    // Tested before the network: an episode gone from its feed and not downloaded reports
    // FeedDeleted even when offline, since reconnecting would not bring it back.
    if (episode && episode->feedDeleted() && !downloaded)
        return MTEpisodeUnavailableReasonFeedDeleted;
    // A null episode reaches this test as not downloaded, so it gives NoInternet when offline and
    // Playable otherwise. For a downloaded one the reachability service is not asked.
    if (!downloaded && !MTReachability::sharedInstance()->isReachable())
        return MTEpisodeUnavailableReasonNoInternet;
    return MTEpisodeUnavailableReasonPlayable;
}

pf::String MTEpisodeUnavailableUtil::stringForUnavailableReason(uint64_t reason)
{
    switch (reason) {
    case MTEpisodeUnavailableReasonRestricted:
        return localized("Restricted");
    case MTEpisodeUnavailableReasonNoInternet:
        return MTReachability::sharedInstance()->reasonTextForNoInternet();
    case MTEpisodeUnavailableReasonFeedDeleted:
    case MTEpisodeUnavailableReasonUnavailable:
        return localized("Unavailable");
    default:
        return pf::String();
    }
}

pf::String MTEpisodeUnavailableUtil::longStringForUnavailableReason(uint64_t reason, const pf::String& podcastTitle)
{
    switch (reason) {
    case MTEpisodeUnavailableReasonRestricted:
        return localized("ALERT_MESSAGE_RESTRICTED");
    case MTEpisodeUnavailableReasonNoInternet:
        return longReasonTextForNoInternet();
    case MTEpisodeUnavailableReasonFeedDeleted:
        // A null or empty title would leave a gap in the formatted sentence, so a wording without
        // the podcast is used.
        if (podcastTitle.length() > 0)
            return pf::format(localized("EPISODE_FEEDDELETED_BODY"), podcastTitle);
        return localized("EPISODE_FEEDDELETED_BODY_NO_PODCAST");
    case MTEpisodeUnavailableReasonUnavailable:
        return pf::format(localized("EPISODE_UNAVAILABLE_BODY"), podcastTitle);
    default:
        return pf::String();
    }
}

pf::String MTEpisodeUnavailableUtil::longReasonTextForNoInternet()
{
    // The specific cause is read afresh, not carried in the reason code. If the service answers
    // with none of these three, for instance because the connection came back meanwhile, the text
    // is null.
    switch (MTReachability::sharedInstance()->reasonForNoInternet()) {
    case MTReachabilityReasonAirplaneMode:
        return localized("EPISODE_AIRPLANE_MODE");
    case MTReachabilityReasonCellularDisabled:
        return localized("EPISODE_SYSTEM_CELLULAR_DISABLED");
    case MTReachabilityReasonNoInternet:
        return localized("EPISODE_NO_INTERNET");
    default:
        return pf::String();
    }
}

bool MTEpisodeUnavailableUtil::showDialogForReason(
    uint64_t reason, const pf::String& podcastTitle, std::function<void(uint64_t reason)> completion)
{
    switch (reason) {
    case MTEpisodeUnavailableReasonNoInternet:
        // The completion is captured by value because the block may outlive this call; an empty
        // std::function would throw when called, hence the test inside. The result is the
        // service's own answer.
        return MTReachability::sharedInstance()->showInternetUnreachableDialogWithAcknowledmentBlock([completion] {
            if (completion)
                completion(MTEpisodeUnavailableReasonNoInternet);
        });
    case MTEpisodeUnavailableReasonFeedDeleted:
    case MTEpisodeUnavailableReasonUnavailable: {
        auto handler = [completion, reason] {
            if (completion)
                completion(reason);
        };
        _presentErrorDialogWithTitle(
            localized("EPISODE_UNAVAILABLE"), longStringForUnavailableReason(reason, podcastTitle), handler);
        return true;
    }
    // Restricted lands here with Playable and unknown codes: it has texts above but no dialog, so
    // the caller gets false and the completion is dropped.
    default:
        return false;
    }
}

void MTEpisodeUnavailableUtil::_presentErrorDialogWithTitle(
    const pf::String& title, const pf::String& message, std::function<void()>)
{
    // Nothing here can show a dialog, so it is only logged and the handler is never called.
    MTLogCategoryPlayback.error(
        "Unable to show Episode Unavailable dialog. Title = [%@], Message = [%@]", title, message);
}
