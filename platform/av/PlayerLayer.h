#pragma once

#include "platform/av/MediaPlayer.h"
#include "platform/ui/Layer.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf {

enum class VideoGravity : int64_t {
    ResizeAspect = 0, // keep aspect, letterbox
    ResizeAspectFill = 1, // keep aspect, crop
    Resize = 2, // fill, aspect not kept
};

// The layer that shows a player's picture. Headless, the picture is a flat grey rectangle over the video rect (the
// current item's presentation size placed by the gravity), so renders show where the video would be.
//
// Ready for display is the scripted service's to set; observers are told on the setting thread, with the old value.
class PlayerLayer : public Layer {
public:
    using ReadyObserver = std::function<void(bool ready, bool oldReady)>;
    using ObserverToken = std::shared_ptr<void>;

    static std::shared_ptr<PlayerLayer> create(std::shared_ptr<MediaPlayer> player = nullptr);
    String className() const override { return "PlayerLayer"; }

    std::shared_ptr<MediaPlayer> player() const;
    void setPlayer(std::shared_ptr<MediaPlayer>);

    bool isReadyForDisplay() const;
    void setReadyForDisplay(bool);
    ObserverToken addReadyObserver(ReadyObserver);
    // Removing a token twice, or none, does nothing.
    void removeReadyObserver(const ObserverToken&);

    VideoGravity videoGravity() const { return m_gravity; }
    void setVideoGravity(VideoGravity gravity) { m_gravity = gravity; }
    // Where the picture lies in the bounds; empty without an item or a presentation size.
    Rect videoRect() const;

    bool drawsDirectly() const override { return true; }
    void drawDirectly(cairo_t*) const override;

private:
    struct Entry {
        ReadyObserver observer;
    };

    mutable std::mutex m_mutex;
    std::shared_ptr<MediaPlayer> m_player;
    bool m_readyForDisplay { false };
    std::vector<std::shared_ptr<Entry>> m_observers;
    VideoGravity m_gravity { VideoGravity::ResizeAspect };
};

} // namespace pf
