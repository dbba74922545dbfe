/*
 * Formats one item as text; reading the title, GUID and MIME type here widens any that are still
 * collected bytes.
 */
#include "framework/Utilities/GVPodcastFeedItem.h"

#include "platform/foundation/Format.h"

pf::String GVPodcastFeedItem::description() const
{
    return pf::format("%@ Title: %@ GUID: %@ MIME: %@", pf::Object::description(), title(), guid(), mimeType());
}
