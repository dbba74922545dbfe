/*
 * Keeps no state: each present() call just leaves one entry in the service's record.
 */
#include "platform/av/MediaControlsScreen.h"

#include "platform/av/MediaService.h"

namespace pf {

void MediaControlsScreen::present(bool animated)
{
    MediaService::shared().recordCall("presentMediaControls", { { "animated", animated } });
}

} // namespace pf
