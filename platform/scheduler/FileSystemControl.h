#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/scheduler/ScriptedSequence.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace pf {

// The file-system control call on a mounted volume, scripted by the "volumes" section of the scenario. A command
// encodes its direction and argument size as an ioctl request does: bit 31 passes the argument in, bit 30 reads a
// result out, bits 16 to 28 give the size in bytes.
class FileSystemControl {
public:
    // Start (bit 0 set; bits 32 to 63 carry the NAND fragmentation figure, bits 1 to 31 are 0) or stop (0) a
    // defragmentation pass; 64-bit argument in.
    static constexpr uint32_t defragmentCommand = 0x80084A2F;
    // State of the pass, 32-bit result out: 0 idle, 1 further chunks need work, anything else a progress state.
    static constexpr uint32_t defragmentStateCommand = 0x40044A30;

    static FileSystemControl& shared();

    // 0 on success, otherwise an error number: ENOENT for a path that is no volume, ENOTTY for an unknown command,
    // EFAULT without an argument, EINVAL for a start argument with bits 1 to 31 set, or what the script says.
    int control(const String& path, uint32_t command, void* argument);

    bool configure(const Value& section, ErrorRef* error);

private:
    FileSystemControl() = default;

    struct Volume {
        ScriptedSequence start;
        ScriptedSequence stop;
        ScriptedSequence states;
    };

    std::mutex m_mutex;
    std::map<std::string, Volume> m_volumes;
};

} // namespace pf
