/*
 * Models picture in picture as state alone: possibility is read from the layer on each call, while
 * activity is a flag under the controller's own mutex. Starting and stopping are recorded before
 * the flag changes, and a refused start is recorded too. Device support is a separate process-wide
 * flag, shared by all controllers.
 */
#include "platform/av/PictureInPictureController.h"

#include "platform/av/MediaService.h"
#include "platform/dispatch/Testing.h"

#include <atomic>

namespace pf {

namespace {

    std::atomic<bool>& supported()
    {
        // The first use, by reader or setter, also registers the reset to true. The flag is never
        // freed, so the pointer the reset captured stays valid.
        static std::atomic<bool>* flag = [] {
            auto* made = new std::atomic<bool>(true);
            testing::registerSharedInstanceReset("PictureInPictureSupported", [made] { *made = true; });
            return made;
        }();
        return *flag;
    }

} // namespace

bool PictureInPictureController::isPictureInPictureSupported()
{
    return supported().load();
}

void testing::setPictureInPictureSupported(bool isSupported)
{
    supported() = isSupported;
}

std::shared_ptr<PictureInPictureController> PictureInPictureController::create(std::shared_ptr<PlayerLayer> layer)
{
    MediaService::shared().recordCall("createPictureInPictureController");
    return std::shared_ptr<PictureInPictureController>(new PictureInPictureController(std::move(layer)));
}

PictureInPictureController::PictureInPictureController(std::shared_ptr<PlayerLayer> layer)
    : m_layer(std::move(layer))
{
}

bool PictureInPictureController::isPictureInPicturePossible() const
{
    return m_layer && m_layer->isReadyForDisplay();
}

bool PictureInPictureController::isPictureInPictureActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

void PictureInPictureController::startPictureInPicture()
{
    // Asked once, so the recorded value is the one acted on even if the layer's readiness changes
    // meanwhile.
    bool possible = isPictureInPicturePossible();
    MediaService::shared().recordCall("startPictureInPicture", { { "possible", possible } });
    if (!possible)
        return;
    std::lock_guard lock(m_mutex);
    m_active = true;
}

void PictureInPictureController::stopPictureInPicture()
{
    MediaService::shared().recordCall("stopPictureInPicture");
    std::lock_guard lock(m_mutex);
    m_active = false;
}

// Possibility is the layer's readiness, so its observers are the layer's.
PictureInPictureController::ObserverToken PictureInPictureController::addPossibleObserver(PossibleObserver observer)
{
    // Without a layer the token is null and removal does nothing.
    return m_layer ? m_layer->addReadyObserver(std::move(observer)) : nullptr;
}

void PictureInPictureController::removePossibleObserver(const ObserverToken& token)
{
    if (m_layer)
        m_layer->removeReadyObserver(token);
}

} // namespace pf
