#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {

// One player inside an application; a null identifier stands for the application's default player.
class NowPlayingPlayer : public Object {
public:
    static std::shared_ptr<NowPlayingPlayer> create(const String& identifier, const String& displayName = String());

    const String& identifier() const { return m_identifier; }
    const String& displayName() const { return m_displayName; }

    String className() const override { return "NowPlayingPlayer"; }

private:
    String m_identifier;
    String m_displayName;
};

using NowPlayingPlayerRef = std::shared_ptr<NowPlayingPlayer>;

} // namespace pf
