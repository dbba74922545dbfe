/*
 * Turns a show type number into a freshly filled settings bundle. The public methods all end in
 * makeSettings, which takes the two values that differ between types, episode order and episode
 * limit, and fills the other three the same way.
 */
#include "podcasts/Classes/Database/MTShowSettingsFactory.h"

#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTShowTypeUtil.h"

namespace {

std::shared_ptr<MTShowSettings> makeSettings(bool ascending, int64_t episodeLimit)
{
    auto settings = std::make_shared<MTShowSettings>();
    settings->setEpisodeOrderAscending(ascending);
    // Downloads, deletion and update interval get the use-default constants, so the show type does
    // not decide them.
    settings->setDownloadEpisodes(kMTPodcastAutoDownloadTypeUseDefault);
    settings->setDeletePlayedEpisodes(kMTPodcastSettingUseDefault);
    settings->setEpisodeLimit(episodeLimit);
    settings->setUpdateInterval(kMTPodcastSettingUseDefault);
    return settings;
}

} // namespace

std::shared_ptr<MTShowSettings> MTShowSettingsFactory::defaultSettingsForShowType(int64_t showType)
{
    // The unsigned conversion turns -1 into 18446744073709551615, which matches no case and so
    // takes the default branch.
    switch (static_cast<uint64_t>(showType)) {
    case kMTShowTypeNone:
    case kMTShowTypeEpisodic:
        return settingsForShowTypeEpisodic();
    case kMTShowTypeSerial:
        return settingsForShowTypeSerial();
    case kMTShowTypeTimely:
        return settingsForShowTypeTimely();
    default:
        return settingsForShowTypeDefault();
    }
}

std::shared_ptr<MTShowSettings> MTShowSettingsFactory::settingsForShowTypeDefault()
{
    return settingsForShowTypeEpisodic();
}

std::shared_ptr<MTShowSettings> MTShowSettingsFactory::settingsForShowTypeEpisodic()
{
    return makeSettings(false, 0);
}

std::shared_ptr<MTShowSettings> MTShowSettingsFactory::settingsForShowTypeSerial()
{
    return makeSettings(true, 0);
}

std::shared_ptr<MTShowSettings> MTShowSettingsFactory::settingsForShowTypeTimely()
{
    // Unlike the other types, this one passes a non-zero episode limit, together with descending
    // order.
    return makeSettings(false, 3);
}
