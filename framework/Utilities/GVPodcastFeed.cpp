#include "framework/Utilities/GVPodcastFeed.h"

GVPodcastFeed::GVPodcastFeed()
{
    m_items.reserve(10);
}
