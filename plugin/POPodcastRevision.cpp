/*
 * Describes one entry of the change list for logs and for deletions. An added or updated object is
 * looked up by its uuid, whereas deletedModelObject builds a deleted one anew, with just enough in
 * it for SAMPCollection to convert.
 */
#include "plugin/POPodcastRevision.h"

#include "platform/foundation/Format.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POPodcastCollection.h"
#include "plugin/POPodcastStation.h"

extern "C" const char* StringFromRevisionType(int64_t revisionType)
{
    switch (revisionType) {
    case POPodcastRevisionTypeAddition:
        return "addition";
    case POPodcastRevisionTypeUpdate:
        return "update";
    case POPodcastRevisionTypeDeletion:
        return "deletion";
    default:
        return "unknown";
    }
}

std::shared_ptr<POPodcastModelObject> POPodcastRevision::deletedModelObject() const
{
    std::shared_ptr<POPodcastModelObject> object;
    if (isPodcastCollection())
        object = std::make_shared<POPodcastCollection>();
    else
        object = std::make_shared<POPodcastStation>();
    object->setUuid(m_objectID);
    return object;
}

pf::String POPodcastRevision::description() const
{
    return pf::format("%@ (%p) revisionID: %lu, type: %@, uuid, %@", className(), static_cast<const void*>(this),
        m_revisionID, StringFromRevisionType(m_revisionType), m_objectID);
}

PF_REGISTER_CLASS(POPodcastRevision, "")
{
}
