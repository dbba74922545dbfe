#pragma once

#include "podcasts/Classes/Database/MTSingleton.h"

#include <cstdint>
#include <functional>
#include <memory>

class MTEpisode;

// Why an episode cannot be played now.
enum MTEpisodeUnavailableReason : uint64_t {
    MTEpisodeUnavailableReasonPlayable = 0,
    // Explicit while explicit content is not allowed.
    MTEpisodeUnavailableReasonRestricted = 1,
    // Not downloaded and the network cannot be reached.
    MTEpisodeUnavailableReasonNoInternet = 2,
    // Gone from its feed and not downloaded.
    MTEpisodeUnavailableReasonFeedDeleted = 3,
    // Never computed here; callers may hand it in.
    MTEpisodeUnavailableReasonUnavailable = 4,
};

// Decides why an episode cannot be played and words the reason. There is no user interface in this bundle: the
// dialogs are only written to the log, and their completions are never called.
class MTEpisodeUnavailableUtil : public MTSingleton {
public:
    static std::shared_ptr<MTEpisodeUnavailableUtil> sharedInstance()
    {
        return MTSingleton::sharedInstanceOf<MTEpisodeUnavailableUtil>("MTEpisodeUnavailableUtil");
    }
    pf::String className() const override { return "MTEpisodeUnavailableUtil"; }

    // On the queue of the episode's context. A missing episode is neither restricted nor downloaded.
    static uint64_t unavailableReasonForEpisode(const std::shared_ptr<const MTEpisode>&);
    // Null for a playable episode and for unknown codes.
    static pf::String stringForUnavailableReason(uint64_t reason);
    static pf::String longStringForUnavailableReason(uint64_t reason, const pf::String& podcastTitle);
    static pf::String longReasonTextForNoInternet();

    // YES when a dialog was handed on (reasons 2, as the reachability service decides, 3 and 4).
    bool showDialogForReason(
        uint64_t reason, const pf::String& podcastTitle, std::function<void(uint64_t reason)> completion);
    void _presentErrorDialogWithTitle(
        const pf::String& title, const pf::String& message, std::function<void()> handler);

private:
    friend class MTSingleton;
    MTEpisodeUnavailableUtil() = default;
};
