/*
 * Plays the control call on scripted volumes. configure loads three answer sequences for each
 * path; control finds the volume, checks the command and the argument, then draws the next answer
 * from one sequence. The checks come before the draw, so a call they reject uses up no answer.
 * m_mutex covers the lookup and the draw, and is released before the call is recorded.
 */
#include "platform/scheduler/FileSystemControl.h"

#include "platform/scheduler/SchedulerScenario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pf {

namespace {

    constexpr uint32_t argumentIn = 0x80000000;
    constexpr uint32_t resultOut = 0x40000000;

    uint32_t argumentSize(uint32_t command)
    {
        // For 0x80084A2F the shift gives 0x8008 and the mask drops the direction bit, leaving 8;
        // 0x40044A30 gives 4.
        return (command >> 16) & 0x1fff;
    }

    std::string hex(uint64_t value, int digits)
    {
        // The longest text is the prefix, 16 digits and the closing null, 19 bytes.
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
        return buffer;
    }

    std::string outcome(int errorNumber)
    {
        return errorNumber ? " -> error " + std::to_string(errorNumber) : " -> ok";
    }

    ErrorRef scriptError(const std::string& problem, const ErrorRef& cause = nullptr)
    {
        std::string text = "volumes: " + problem;
        if (cause)
            text += ": " + cause->localizedDescription().utf8();
        return Error::make("SchedulerScenarioErrorDomain", 1, Dictionary { { LocalizedDescriptionKey, Value(text) } });
    }

} // namespace

FileSystemControl& FileSystemControl::shared()
{
    static FileSystemControl* control = new FileSystemControl;
    return *control;
}

bool FileSystemControl::configure(const Value& section, ErrorRef* error)
{
    std::map<std::string, Volume> volumes;
    bool valid = section.isNone() || section.isDictionary();
    if (!valid)
        setError(error, scriptError("the section is not a dictionary"));
    for (auto& [path, script] : section.dictionaryValue()) {
        if (!valid)
            break;
        if (!script.isDictionary()) {
            setError(error, scriptError("\"" + path.utf8() + "\" is not a dictionary"));
            valid = false;
            break;
        }
        auto& dictionary = script.dictionaryValue();
        Volume volume;
        ErrorRef cause;
        using Bare = ScriptedSequence::BareNumbers;
        // A bare number counts as an error number in "start" and "stop", but as a state value in
        // "states".
        if (!volume.start.load(dictionary["start"], Bare::ErrorNumbers, &cause)
            || !volume.stop.load(dictionary["stop"], Bare::ErrorNumbers, &cause)
            || !volume.states.load(dictionary["states"], Bare::Values, &cause)) {
            setError(error, scriptError("\"" + path.utf8() + "\"", cause));
            valid = false;
            break;
        }
        volumes.emplace(path.utf8(), std::move(volume));
    }
    std::lock_guard lock(m_mutex);
    // One bad volume empties the whole table; neither the volumes read before it nor the previous
    // ones stay.
    m_volumes = valid ? std::move(volumes) : std::map<std::string, Volume> {};
    return valid;
}

int FileSystemControl::control(const String& path, uint32_t command, void* argument)
{
    // Its first use may load a scenario, which calls configure here, so it must come before the
    // lock.
    auto& scenario = SchedulerScenario::shared();
    std::string call = "fsctl " + path.utf8() + " " + hex(command, 8);
    std::unique_lock lock(m_mutex);
    auto volume = m_volumes.find(path.utf8());
    if (volume == m_volumes.end()) {
        lock.unlock();
        scenario.record(call + outcome(ENOENT));
        return ENOENT;
    }
    if (command != defragmentCommand && command != defragmentStateCommand) {
        lock.unlock();
        scenario.record(call + outcome(ENOTTY));
        return ENOTTY;
    }
    if (!argument) {
        lock.unlock();
        scenario.record(call + outcome(EFAULT));
        return EFAULT;
    }
    if (command & argumentIn) {
        uint64_t value;
        // Only the defragment command gets here, so the size is 8 and the copy fills value
        // exactly. The caller must supply 8 readable bytes, but they need not be aligned.
        std::memcpy(&value, argument, argumentSize(command));
        call += " " + hex(value, 16);
        bool starting = value & 1;
        // 0x0000002A00000001 is a start with a figure of 42, while 0x3 has bit 1 set and is
        // refused. With bit 0 clear the call is a stop, whatever the other bits hold.
        if (starting && (value & 0xFFFFFFFEull)) {
            lock.unlock();
            scenario.record(call + outcome(EINVAL));
            return EINVAL;
        }
        int errorNumber = (starting ? volume->second.start : volume->second.stop).next().errorNumber;
        lock.unlock();
        scenario.record(call + (starting ? " start" : " stop") + outcome(errorNumber));
        return errorNumber;
    }
    // The state command has bit 31 clear, so it is the one command left at this point.
    static_assert(defragmentStateCommand & resultOut);
    ScriptedAnswer answer = volume->second.states.next();
    lock.unlock();
    // A scripted error leaves the caller's argument unwritten.
    if (answer.errorNumber) {
        scenario.record(call + outcome(answer.errorNumber));
        return answer.errorNumber;
    }
    // Clamped rather than cut to 32 bits: -5 becomes 0, and 4294967296 becomes 4294967295 instead
    // of wrapping to 0, which means idle.
    uint32_t state = answer.value < 0 ? 0
        : answer.value > UINT32_MAX   ? UINT32_MAX
                                      : static_cast<uint32_t>(answer.value);
    std::memcpy(argument, &state, sizeof state);
    scenario.record(call + " state -> " + std::to_string(state));
    return 0;
}

} // namespace pf
