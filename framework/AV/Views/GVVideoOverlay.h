/*
 * Abstract interface through which an owner drives a transport overlay without depending on the
 * concrete view class. The owner hands over a player, an item and a delegate, then steers what is
 * on screen through the part values and the ticking calls. Everything here is pure virtual and
 * holds no state, so an implementation supplies all storage. Player, item, delegate and view types
 * appear only behind pointers, which is why forward declarations are enough.
 */
#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>

class GVAVPlayer;
class GVPlayerItem;
class GVVideoOverlayDelegate;

namespace pf {
class View;
}

// What a transport overlay over a video offers whoever shows it.
class GVVideoOverlay {
public:
    // Virtual so that deleting an implementation through this interface runs its own destructor.
    virtual ~GVVideoOverlay() = default;

    // Refreshes the scrubber's duration and position; always true.
    virtual bool updateTimeBasedValues() = 0;
    virtual void startTicking() = 0;
    virtual void stopTicking() = 0;
    virtual void setDesiredParts(uint64_t parts, bool animate) = 0;
    virtual void setVisibleParts(uint64_t parts, bool animate) = 0;
    virtual void showAlternateTracks() = 0;
    virtual void hideAlternateTracks() = 0;

    virtual bool allowsWirelessPlayback() const = 0;
    virtual void setAllowsWirelessPlayback(bool) = 0;
    virtual bool navigationBarHidden() const = 0;
    virtual void setNavigationBarHidden(bool) = 0;
    virtual std::shared_ptr<GVAVPlayer> player() const = 0;
    virtual void setPlayer(const std::shared_ptr<GVAVPlayer>&) = 0;
    virtual std::shared_ptr<pf::View> navigationBar() const = 0;
    virtual std::shared_ptr<GVVideoOverlayDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<GVVideoOverlayDelegate>&) = 0;
    virtual std::shared_ptr<GVPlayerItem> item() const = 0;
    virtual void setItem(const std::shared_ptr<GVPlayerItem>&) = 0;
    virtual uint64_t desiredParts() const = 0;
    virtual uint64_t visibleParts() const = 0;
    virtual uint64_t disabledParts() const = 0;
    virtual void setDisabledParts(uint64_t) = 0;
};
