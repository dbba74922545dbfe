#pragma once

#include "platform/foundation/Dictionary.h"

#include <cstdint>
#include <mutex>

namespace pf {

// The device's cellular data: the user's switch, whether the hardware has cellular data at all, and the kind of
// network the store framework's network observer reports (NetworkTypeWiFi, a cellular type, or none), with the media
// network observer's permission to stream music over cellular data. Settable by tests and scenarios. Thread-safe.
class CellularDataSettings {
public:
    static constexpr int64_t NetworkTypeNone = 0;
    static constexpr int64_t NetworkTypeWiFi = 1000;
    // Cellular network types lie in this closed range.
    static constexpr int64_t NetworkTypeCellularFirst = 1;
    static constexpr int64_t NetworkTypeCellularLast = 999;

    static CellularDataSettings& shared();

    bool isCellularDataEnabled() const;
    bool deviceSupportsCellularData() const;
    int64_t networkType() const;
    static bool isCellularNetworkType(int64_t);
    bool isMusicStreamingOverCellularAllowed() const;

    void setCellularDataEnabled(bool);
    void setDeviceSupportsCellularData(bool);
    void setNetworkType(int64_t);
    void setMusicStreamingOverCellularAllowed(bool);

    // A scenario's "cellular" dictionary: "enabled", "supported", "streamingAllowed" (bools), "networkType"
    // (integer).
    void apply(const Dictionary& scenario);
    // A device with cellular data switched on, on Wi-Fi, streaming allowed.
    void reset();

private:
    CellularDataSettings() = default;

    mutable std::mutex m_lock;
    bool m_enabled { true };
    bool m_supported { true };
    int64_t m_networkType { NetworkTypeWiFi };
    bool m_streamingAllowed { true };
};

} // namespace pf
