#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

class POPodcastModelObject;

inline constexpr int64_t POPodcastRevisionTypeAddition = 0;
inline constexpr int64_t POPodcastRevisionTypeUpdate = 1;
inline constexpr int64_t POPodcastRevisionTypeDeletion = 2;

// "addition", "update", "deletion", or "unknown".
extern "C" const char* StringFromRevisionType(int64_t revisionType);

// One change of the snapshot's change list: a show or station added or removed.
class POPodcastRevision : public pf::Object {
public:
    bool isPodcastCollection() const { return m_isPodcastCollection; }
    void setIsPodcastCollection(bool value) { m_isPodcastCollection = value; }
    // Position in the change list, from 0.
    uint64_t revisionID() const { return m_revisionID; }
    void setRevisionID(uint64_t revisionID) { m_revisionID = revisionID; }
    int64_t revisionType() const { return m_revisionType; }
    void setRevisionType(int64_t revisionType) { m_revisionType = revisionType; }
    // The uuid of the show or station.
    const pf::String& objectID() const { return m_objectID; }
    void setObjectID(pf::String objectID) { m_objectID = std::move(objectID); }

    // A show or station carrying only the uuid: what is left to name a deleted one.
    std::shared_ptr<POPodcastModelObject> deletedModelObject() const;

    pf::String description() const override;
    pf::String className() const override { return "POPodcastRevision"; }

private:
    std::atomic<bool> m_isPodcastCollection { false };
    uint64_t m_revisionID { 0 };
    int64_t m_revisionType { POPodcastRevisionTypeAddition };
    pf::String m_objectID;
};
