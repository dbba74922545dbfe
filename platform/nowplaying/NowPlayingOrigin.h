#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {

// A device that now-playing players live on. The service makes one local origin per scenario; remote origins are the
// custom origins of external devices.
class NowPlayingOrigin : public Object {
public:
    static std::shared_ptr<NowPlayingOrigin> create(const String& identifier, const String& displayName, bool isLocal);

    const String& identifier() const { return m_identifier; }
    const String& displayName() const { return m_displayName; }
    bool isLocal() const { return m_isLocal; }

    String className() const override { return "NowPlayingOrigin"; }
    // "<NowPlayingOrigin identifier (name)>"
    String description() const override;

private:
    String m_identifier;
    String m_displayName;
    bool m_isLocal { false };
};

using NowPlayingOriginRef = std::shared_ptr<NowPlayingOrigin>;

} // namespace pf
