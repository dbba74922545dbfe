#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

// Posted by the shared system audio controller when the route the audio plays through changes.
inline constexpr char SystemAudioControllerActiveAudioRouteDidChangeNotification[]
    = "SystemAudioControllerActiveAudioRouteDidChangeNotification";
// Posted (sender: the route controller) when the routes a discovering route controller sees change.
inline constexpr char MediaRouteControllerAvailableRoutesDidChangeNotification[]
    = "MediaRouteControllerAvailableRoutesDidChangeNotification";

// The sender of the active-route notice; the stand-in posts it when a test says the route changed.
class SystemAudioController : public Object {
public:
    static std::shared_ptr<SystemAudioController> shared();
    void noteActiveAudioRouteDidChange();
    String className() const override { return "SystemAudioController"; }
};

// The kinds of route audio and video can take: the device's own receiver and speaker, headphones, and a wireless
// receiver that can show video (the one the video overlay tints its route button for).
enum class MediaRouteType : int64_t { Handset = 0, Wireless = 1, Speaker = 2, Headphones = 3 };

struct MediaRoute {
    String name;
    MediaRouteType type { MediaRouteType::Speaker };
    friend bool operator==(const MediaRoute&, const MediaRoute&) = default;
};

class MediaRouteController;

class MediaRouteControllerDelegate {
public:
    virtual ~MediaRouteControllerDelegate() = default;
    virtual void routingControllerAvailableRoutesDidChange(MediaRouteController&) { }
};

// Finds the routes the media can take while discovery is on, and knows which one is picked. The routes around the
// device are the stand-in's own, set by tests (setRoutesAround); a controller sees them only while it discovers,
// and its delegate hears of every change it sees. Every change of the discovery mode is recorded. Main thread only.
class MediaRouteController : public Object {
public:
    static std::shared_ptr<MediaRouteController> create(const String& name);
    ~MediaRouteController() override;

    const String& name() const { return m_name; }
    std::shared_ptr<MediaRouteControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<MediaRouteControllerDelegate>& delegate) { m_delegate = delegate; }

    // 0 off, 1 on (detailed discovery is 2, treated as on).
    int64_t discoveryMode() const { return m_discoveryMode; }
    void setDiscoveryMode(int64_t);
    const std::vector<int64_t>& discoveryModeLog() const { return m_discoveryLog; }

    // The routes seen: the device's own speaker alone while discovery is off.
    std::vector<MediaRoute> availableRoutes() const;
    // Whether a route other than the handset and the speaker can be picked.
    bool hasRouteOtherThanHandsetAndSpeaker() const;
    // The picked route: the speaker until a test picks another.
    const MediaRoute& pickedRoute() const;
    static void pickRoute(const MediaRoute&);

    static void setRoutesAround(std::vector<MediaRoute>);
    // Forgets the routes around and the pick.
    static void reset();

    String className() const override { return "MediaRouteController"; }

private:
    explicit MediaRouteController(const String& name)
        : m_name(name)
    {
    }
    void routesDidChange();

    String m_name;
    std::weak_ptr<MediaRouteControllerDelegate> m_delegate;
    int64_t m_discoveryMode { 0 };
    std::vector<int64_t> m_discoveryLog;
};

} // namespace pf
