#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {

class VolumeController;

class VolumeControllerDelegate {
public:
    virtual ~VolumeControllerDelegate() = default;
    virtual void volumeControllerVolumeValueDidChange(VolumeController&, double volume) { }
};

// Reads and sets the system volume, from 0 to 1; every controller's delegate hears each change of it, whoever made
// it. The system volume is the stand-in's own, 0.5 at start and settable by tests. Main thread only.
class VolumeController : public Object {
public:
    static std::shared_ptr<VolumeController> create();
    ~VolumeController() override;

    std::shared_ptr<VolumeControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VolumeControllerDelegate>& delegate) { m_delegate = delegate; }

    // The value last read; updateVolumeValue reads it again and tells the delegate.
    double volumeValue() const { return m_volumeValue; }
    void updateVolumeValue();
    // Clamped into 0...1.
    void setVolumeValue(double);

    static double systemVolume();
    static void setSystemVolume(double);

    String className() const override { return "VolumeController"; }

private:
    VolumeController() = default;
    void volumeDidChange(double);

    std::weak_ptr<VolumeControllerDelegate> m_delegate;
    double m_volumeValue { 0 };
};

} // namespace pf
