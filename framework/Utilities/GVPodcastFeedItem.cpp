#include "framework/Utilities/GVPodcastFeedItem.h"

#include "platform/foundation/Format.h"

pf::String GVPodcastFeedItem::description() const
{
    return pf::format("%@ Title: %@ GUID: %@ MIME: %@", pf::Object::description(), m_title, m_guid, m_mimeType);
}
