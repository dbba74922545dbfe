/*
 * Picks the title of a section from its resolved episode limit: values 1 to 5 give a title built
 * from the episode count, 6 to 9 a fixed localized one for a time span. The chosen title then
 * passes through the base class, which hides it for an empty section.
 */
#include "podcasts/Classes/View Controllers/MTPodcastDetailLimittedEpisodeSection.h"

#include "platform/fs/Bundle.h"
#include "podcasts/Classes/Utility/MTPodcastUtil.h"

std::shared_ptr<MTPodcastDetailLimittedEpisodeSection> MTPodcastDetailLimittedEpisodeSection::create()
{
    return std::shared_ptr<MTPodcastDetailLimittedEpisodeSection>(new MTPodcastDetailLimittedEpisodeSection);
}

pf::String MTPodcastDetailLimittedEpisodeSection::title() const
{
    auto localized = [](const char* key) { return pf::Bundle::mainBundle()->localizedString(key, "", pf::String()); };
    pf::String title;
    switch (m_episodeLimitResolvedValue) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        // The number of episodes shown, which may be fewer than the limit.
        title = MTPodcastUtil::stringForMostRecentEpisodeCount(static_cast<int64_t>(episodeCount()));
        break;
    case 6:
        title = localized("Episodes from the Last Day");
        break;
    case 7:
        title = localized("Episodes from the Last Week");
        break;
    case 8:
        title = localized("Episodes from the Last 2 Weeks");
        break;
    case 9:
        title = localized("Episodes from the Last Month");
        break;
    default:
        // This returns before titleIfShown, so a limit outside 1 to 9, including the initial 0,
        // has no title even when showTitleWithNoEpisodes is set.
        return pf::String();
    }
    return titleIfShown(title);
}
