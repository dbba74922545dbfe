/*
 * Builds the description of one audio device and its printable text; create is where the fields
 * get their values, as the class has no setters.
 */
#include "platform/nowplaying/OutputDevice.h"

#include "platform/foundation/Format.h"

namespace pf {

std::shared_ptr<OutputDevice> OutputDevice::create(
    const String& uid, const String& name, bool isRemoteControllable, bool isGroupLeader)
{
    auto device = std::make_shared<OutputDevice>();
    device->m_uid = uid;
    device->m_name = name;
    device->m_isRemoteControllable = isRemoteControllable;
    device->m_isGroupLeader = isGroupLeader;
    return device;
}

String OutputDevice::description() const
{
    return format("<OutputDevice %@ (%@)>", m_uid, m_name);
}

} // namespace pf
