/*
 * Makes an origin and renders it as text. Whether it counts as local is purely the caller's flag;
 * it is not derived from the identifier or the name.
 */
#include "platform/nowplaying/NowPlayingOrigin.h"

#include "platform/foundation/Format.h"

namespace pf {

std::shared_ptr<NowPlayingOrigin> NowPlayingOrigin::create(
    const String& identifier, const String& displayName, bool isLocal)
{
    auto origin = std::make_shared<NowPlayingOrigin>();
    origin->m_identifier = identifier;
    origin->m_displayName = displayName;
    origin->m_isLocal = isLocal;
    return origin;
}

String NowPlayingOrigin::description() const
{
    return format("<NowPlayingOrigin %@ (%@)>", m_identifier, m_displayName);
}

} // namespace pf
