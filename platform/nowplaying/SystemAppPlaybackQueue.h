#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

// A playback queue that a system application plays: track identifiers plus how to treat them. Its external
// representation is what travels in a set-playback-queue command.
class SystemAppPlaybackQueue : public Object {
public:
    static std::shared_ptr<SystemAppPlaybackQueue> create(int32_t queueType);

    int32_t queueType() const { return m_queueType; }
    const std::vector<String>& genericTrackIdentifiers() const { return m_genericTrackIdentifiers; }
    void setGenericTrackIdentifiers(std::vector<String> identifiers)
    {
        m_genericTrackIdentifiers = std::move(identifiers);
    }
    int32_t tracklistShuffleMode() const { return m_tracklistShuffleMode; }
    void setTracklistShuffleMode(int32_t mode) { m_tracklistShuffleMode = mode; }
    bool isRequestingImmediatePlayback() const { return m_requestingImmediatePlayback; }
    void setRequestingImmediatePlayback(bool flag) { m_requestingImmediatePlayback = flag; }
    int32_t replaceIntent() const { return m_replaceIntent; }
    void setReplaceIntent(int32_t intent) { m_replaceIntent = intent; }
    // Null when none was set.
    const String& assistantAssetInfo() const { return m_assistantAssetInfo; }
    void setAssistantAssetInfo(const String& info) { m_assistantAssetInfo = info; }

    // An XML property list of the queue; null when the service cannot encode queues (a scenario setting).
    Data externalRepresentation() const;
    // Reads an external representation back; null when the data is not one.
    static std::shared_ptr<SystemAppPlaybackQueue> fromExternalRepresentation(const Data&);

    String className() const override { return "SystemAppPlaybackQueue"; }

private:
    int32_t m_queueType { 0 };
    std::vector<String> m_genericTrackIdentifiers;
    int32_t m_tracklistShuffleMode { 0 };
    bool m_requestingImmediatePlayback { false };
    int32_t m_replaceIntent { 0 };
    String m_assistantAssetInfo;
};

using SystemAppPlaybackQueueRef = std::shared_ptr<SystemAppPlaybackQueue>;

} // namespace pf
