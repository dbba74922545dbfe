#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

// A value together with the sync version it was read or written at.
class KRSyncValue : public pf::Object {
public:
    const pf::Value& value() const { return m_value; }
    void setValue(const pf::Value& value) { m_value = value; }
    const pf::String& syncVersion() const { return m_syncVersion; }
    void setSyncVersion(const pf::String& syncVersion) { m_syncVersion = syncVersion; }

    pf::String className() const override { return "KRSyncValue"; }

private:
    pf::Value m_value;
    pf::String m_syncVersion;
};
