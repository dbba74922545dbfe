#include "platform/nowplaying/SystemAppPlaybackQueue.h"

#include "platform/foundation/Value.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/plist/PropertyList.h"

namespace pf {

std::shared_ptr<SystemAppPlaybackQueue> SystemAppPlaybackQueue::create(int32_t queueType)
{
    auto queue = std::make_shared<SystemAppPlaybackQueue>();
    queue->m_queueType = queueType;
    return queue;
}

Data SystemAppPlaybackQueue::externalRepresentation() const
{
    if (!NowPlayingService::shared().encodesPlaybackQueues())
        return Data();
    Array identifiers;
    for (auto& identifier : m_genericTrackIdentifiers)
        identifiers.push_back(identifier);
    Dictionary representation {
        { "queueType", m_queueType },
        { "genericTrackIdentifiers", std::move(identifiers) },
        { "tracklistShuffleMode", m_tracklistShuffleMode },
        { "requestingImmediatePlayback", m_requestingImmediatePlayback },
        { "replaceIntent", m_replaceIntent },
    };
    if (!m_assistantAssetInfo.isNull())
        representation.set("assistantAssetInfo", m_assistantAssetInfo);
    return PropertyList::dataFromValue(Value(std::move(representation)), PropertyList::Format::XML);
}

std::shared_ptr<SystemAppPlaybackQueue> SystemAppPlaybackQueue::fromExternalRepresentation(const Data& data)
{
    Value value = PropertyList::valueFromData(data);
    if (!value.isDictionary())
        return nullptr;
    auto& dictionary = value.dictionaryValue();
    auto queue = create(dictionary["queueType"].int32Value());
    std::vector<String> identifiers;
    for (auto& identifier : dictionary["genericTrackIdentifiers"].arrayValue()) {
        if (identifier.isString())
            identifiers.push_back(identifier.stringValue());
    }
    queue->setGenericTrackIdentifiers(std::move(identifiers));
    queue->setTracklistShuffleMode(dictionary["tracklistShuffleMode"].int32Value());
    queue->setRequestingImmediatePlayback(dictionary["requestingImmediatePlayback"].boolValue());
    queue->setReplaceIntent(dictionary["replaceIntent"].int32Value());
    queue->setAssistantAssetInfo(dictionary["assistantAssetInfo"].stringValue());
    return queue;
}

} // namespace pf
