#pragma once

#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <mutex>

namespace pf {

// Shows a player layer's picture in a floating window of its own. Headless, picture in picture is possible exactly
// while the layer is ready for display, and starting or stopping it only changes `isPictureInPictureActive` (each
// call is recorded).
//
// Possibility observers are told on the thread that changed the layer's readiness, with the old value; as with any
// observation, whoever adds one removes it.
class PictureInPictureController : public Object {
public:
    using PossibleObserver = std::function<void(bool possible, bool oldPossible)>;
    using ObserverToken = std::shared_ptr<void>;

    static std::shared_ptr<PictureInPictureController> create(std::shared_ptr<PlayerLayer>);
    String className() const override { return "PictureInPictureController"; }

    // Whether this device can show picture in picture at all; YES unless a test says otherwise.
    static bool isPictureInPictureSupported();

    const std::shared_ptr<PlayerLayer>& playerLayer() const { return m_layer; }
    bool isPictureInPicturePossible() const;
    bool isPictureInPictureActive() const;
    // Does nothing while picture in picture is not possible.
    void startPictureInPicture();
    void stopPictureInPicture();

    ObserverToken addPossibleObserver(PossibleObserver);
    // Removing a token twice, or none, does nothing.
    void removePossibleObserver(const ObserverToken&);

private:
    explicit PictureInPictureController(std::shared_ptr<PlayerLayer>);

    std::shared_ptr<PlayerLayer> m_layer;
    mutable std::mutex m_mutex;
    bool m_active { false };
};

namespace testing {
    // Until the shared instances are reset.
    void setPictureInPictureSupported(bool);
}

} // namespace pf
