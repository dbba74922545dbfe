/*
 * Starts a feed with its own text store and room for ten items.
 */
#include "framework/Utilities/GVPodcastFeed.h"

GVPodcastFeed::GVPodcastFeed()
    : m_textStore(std::make_shared<GVPodcastTextStore>())
{
    m_items.reserve(10);
}
