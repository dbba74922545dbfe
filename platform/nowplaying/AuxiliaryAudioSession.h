#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>

namespace pf {

// The process's auxiliary audio session, which searches that route this device's own audio are tied to.
class AuxiliaryAudioSession {
public:
    static AuxiliaryAudioSession& shared();

    // Selects the playback category; the scenario's "audioSessionCategory" rule may refuse it.
    bool setCategoryPlayback(ErrorRef* error = nullptr);
    uint32_t opaqueSessionID() const { return m_opaqueSessionID; }

private:
    AuxiliaryAudioSession() = default;
    uint32_t m_opaqueSessionID { 0x5E55 };
};

} // namespace pf
