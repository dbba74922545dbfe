#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

namespace pf {

// An application as a now-playing participant: its bundle identifier and process (0 when any process of it will do).
class NowPlayingClient : public Object {
public:
    static std::shared_ptr<NowPlayingClient> create(const String& bundleIdentifier, int32_t processIdentifier = 0);

    const String& bundleIdentifier() const { return m_bundleIdentifier; }
    int32_t processIdentifier() const { return m_processIdentifier; }

    String className() const override { return "NowPlayingClient"; }

private:
    String m_bundleIdentifier;
    int32_t m_processIdentifier { 0 };
};

using NowPlayingClientRef = std::shared_ptr<NowPlayingClient>;

} // namespace pf
