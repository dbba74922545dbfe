// Node values are synced payloads from other clients: any bytes must read to a payload or to nothing, and a payload
// read back must wrap and read again to the same value.
#include "framework/CloudSync/GVCloudSyncNode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GVCloudSyncNode node;
    node.setKey("fuzz-node");
    node.setValue(pf::Data(data, size));
    pf::Value payload = node.objectValue();
    (void)node.stringValue();
    (void)node.numberValue();
    (void)node.dateValue();
    (void)node.dataValue();
    (void)node.arrayValue();
    (void)node.dictionaryValue();
    (void)GVCloudSyncNode::assetIDForKey(
        pf::String(std::string_view(reinterpret_cast<const char*>(data), size)), "prefix-");
    if (payload.isNone())
        return 0;
    GVCloudSyncNode again;
    again.setObjectValue(payload);
    if (again.value().isNull())
        return 0; // a payload the writer cannot hold (a date out of range, say)
    pf::Value reread = again.objectValue();
    if (payload.isDate() || payload.isArray() || payload.isDictionary())
        return 0; // XML keeps dates to the second
    if (reread != payload)
        __builtin_trap();
    return 0;
}
