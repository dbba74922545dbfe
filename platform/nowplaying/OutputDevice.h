#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <vector>

namespace pf {

// A device that audio can be routed to, named by its unique identifier (route UID).
class OutputDevice : public Object {
public:
    static std::shared_ptr<OutputDevice> create(
        const String& uid, const String& name, bool isRemoteControllable, bool isGroupLeader);

    const String& uid() const { return m_uid; }
    const String& name() const { return m_name; }
    bool isRemoteControllable() const { return m_isRemoteControllable; }
    bool isGroupLeader() const { return m_isGroupLeader; }

    String className() const override { return "OutputDevice"; }
    // "<OutputDevice uid (name)>"
    String description() const override;

private:
    String m_uid;
    String m_name;
    bool m_isRemoteControllable { false };
    bool m_isGroupLeader { false };
};

using OutputDeviceRef = std::shared_ptr<OutputDevice>;
using OutputDevices = std::vector<OutputDeviceRef>;

} // namespace pf
