#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {

// The host's side of the start of a vocabulary sync: a handler that finds the host's anchors out of date asks it
// to drop what it holds for the key and start again under a new validity.
class AssistantSyncBeginInfo : public Object {
public:
    void resetWithValidity(const String& validity);

    bool wasReset() const { return m_wasReset; }
    // The validity of the last reset; null when there was none.
    const String& resetValidity() const { return m_resetValidity; }

    String className() const override;

private:
    bool m_wasReset { false };
    String m_resetValidity;
};

using AssistantSyncBeginInfoRef = std::shared_ptr<AssistantSyncBeginInfo>;

} // namespace pf
