/*
 * Builds a client by filling a default-constructed object, whose fields have no setters to change
 * them later.
 */
#include "platform/nowplaying/NowPlayingClient.h"

namespace pf {

std::shared_ptr<NowPlayingClient> NowPlayingClient::create(const String& bundleIdentifier, int32_t processIdentifier)
{
    auto client = std::make_shared<NowPlayingClient>();
    client->m_bundleIdentifier = bundleIdentifier;
    client->m_processIdentifier = processIdentifier;
    return client;
}

} // namespace pf
