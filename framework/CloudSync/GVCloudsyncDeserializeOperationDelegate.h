#pragma once

class GVCloudSyncDeserializer;

// Told on the thread that merged the last value (the controller's queue, by the processor contract).
class GVCloudsyncDeserializeOperationDelegate {
public:
    virtual ~GVCloudsyncDeserializeOperationDelegate() = default;
    virtual void deserializeOperationDidFinish(GVCloudSyncDeserializer&, bool shouldReschedule) = 0;
};
