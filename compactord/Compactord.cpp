/*
 * Defragments the data volume on request from a background-activity scheduler. Start-up fills the
 * file-level state, registers the handler last and returns; when the scheduler runs the activity,
 * the handler moves the work to a serial queue. There a run starts a pass through a file-system
 * control command, polls the pass's state, starts another pass while the volume reports more
 * chunks, and stops on idle, error, deferral or the time budget. It then reports Defer or Done and
 * asks for a clean exit. The handler needs the queue and the sleep function, so start-up has to
 * come before it.
 */
#include "compactord/Compactord.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Format.h"
#include "platform/log/Log.h"
#include "platform/scheduler/BackgroundActivity.h"
#include "platform/scheduler/BackgroundActivityScheduler.h"
#include "platform/scheduler/DeviceRegistry.h"
#include "platform/scheduler/FileSystemControl.h"
#include "platform/scheduler/UserIdentity.h"

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr const char* activityIdentifier = "com.vornel.filesystems.compactord";
constexpr const char* logSubsystem = "com.vornel.filesystems.compactord";
constexpr const char* logCategory = "default";
constexpr const char* queueLabel = "defrag queue";
constexpr const char* volumePath = "/private/var";

constexpr uint32_t defragmentCommand = 0x80084A2F; // write, 64-bit: start (bit 0 set) or stop (0)
constexpr uint32_t defragmentStateCommand = 0x40044A30; // read, 32-bit
constexpr uint32_t stateIdle = 0;
constexpr uint32_t stateMoreChunks = 1;

constexpr const char* controllerClass = "VornelNVMeController";
// Storage controllers before the NVMe generation publish the figure under this class.
constexpr const char* olderControllerClass = "VornelNANDController";
// The same property is written to pick a controller and then read back for the figure.
constexpr const char* fragmentationProperty = "nand-fragmentation";
constexpr const char* servicePlane = "IOService";

constexpr int invalidArgument = 22;
// Seconds. With the budget looked at once per 50 polls, steady polling checks it about every 400
// seconds.
constexpr double pollInterval = 8;
constexpr uint64_t runBudgetNanoseconds = 3'600'000'000'000ull;
// The first pass is not counted, so a run makes at most 40 passes.
constexpr int restartLimit = 39;
constexpr uint64_t budgetCheckEvery = 50; // polls

// Written once by compactord_start before the activity is registered, only read afterwards.
bool debugMode = false;
// Null until compactord_start has run; activity_handler uses it without a check.
std::shared_ptr<pf::dispatch::Queue> defragQueue;
std::ostream* standardOutput = nullptr;
pf::Log daemonLog;
CompactordSleep sleepBetweenPolls;

// Copies of the main messages on standard output, in debug mode only.
void print(const pf::String& text)
{
    if (debugMode && standardOutput)
        *standardOutput << text.utf8() << std::flush;
}

// The text is formatted a second time for standard output, and print drops that copy unless debug
// mode is on, so the arguments must be cheap and free of side effects when formatted twice.
template <typename... Args> void logAndPrint(pf::LogLevel level, const char* format, const Args&... arguments)
{
    daemonLog.log(level, format, arguments...);
    print(pf::format(format, arguments...));
}

pf::String errorText(int errorNumber)
{
    char buffer[256];
    return pf::String(strerror_r(errorNumber, buffer, sizeof buffer));
}

// Converting a double outside the range of uint64_t is undefined, so both ends are clamped first.
// The negated comparison also turns NaN into 0, and the upper literal rounds to 2 to the power 64,
// the first value that no longer fits.
uint64_t uptimeNanoseconds()
{
    double nanoseconds = pf::Clock::monotonic() * 1e9;
    if (!(nanoseconds > 0))
        return 0;
    if (nanoseconds >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(nanoseconds);
}

// Answers 0 on success; callers treat other results as error numbers and pass them to errorText.
int control(uint32_t command, void* argument)
{
    return pf::FileSystemControl::shared().control(volumePath, command, argument);
}

void warn(std::ostream& warnings, const char* programName, const char* message)
{
    warnings << programName << ": " << message << '\n';
}

} // namespace

std::optional<CompactordOptions> compactord_parse_options(int argc, char* argv[], std::ostream& warnings)
{
    CompactordOptions options;
    // Letters may be bundled and are taken one by one: "-dd" just sets debug twice, while "-dx"
    // sets it and then fails on x. A lone "-" and words without a dash are skipped, and "--" ends
    // the scan.
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index] ? argv[index] : "";
        if (argument == "--")
            break;
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        for (char option : argument.substr(1)) {
            if (option == 'd') {
                options.debug = true;
                continue;
            }
            // The usage lines carry the last path component, so "/usr/bin/compactord" becomes
            // "compactord"; a null or absent program name falls back to the same word.
            const char* programName = argc > 0 && argv[0] ? argv[0] : "compactord";
            if (const char* slash = std::strrchr(programName, '/'))
                programName = slash + 1;
            warn(warnings, programName, "usage: compactord [-d] \n");
            warn(warnings, programName, "\t-d : Enable debug logging");
            return std::nullopt;
        }
    }
    return options;
}

// Keeps just the address of output, so the stream has to outlive the daemon's runs. The globals
// are filled before the superuser test, because the failure message needs the log.
int compactord_start(const CompactordOptions& options, std::ostream& output, CompactordSleep sleep)
{
    debugMode = options.debug;
    standardOutput = &output;
    // The default waits on a fresh semaphore that nobody signals, so the wait ends by its timeout.
    sleepBetweenPolls = sleep ? std::move(sleep) : [](double seconds) { pf::dispatch::Semaphore().wait(seconds); };
    daemonLog = pf::Log::create(logSubsystem, logCategory);
    defragQueue = pf::dispatch::Queue::create(queueLabel);
    if (pf::UserIdentity::effectiveUserID() != pf::UserIdentity::superuser) {
        daemonLog.error("error: must be run as superuser \n");
        return 1;
    }
    pf::BackgroundActivityScheduler::shared().registerActivity(activityIdentifier, activity_handler);
    return 0;
}

void activity_handler(const std::shared_ptr<pf::BackgroundActivity>& activity)
{
    if (activity->state() != pf::BackgroundActivity::Run)
        return;
    // Continue is set before the run is queued, so that a run that ends at once cannot set done first.
    if (!activity->setState(pf::BackgroundActivity::Continue)) {
        daemonLog.error("failed to set kivra activity state to %d (current state: %d)\n",
            static_cast<int>(pf::BackgroundActivity::Continue), static_cast<int>(activity->state()));
    }
    // The captured pointer keeps the activity alive until the run ends. The run is queued even
    // when Continue was refused above.
    defragQueue->async([activity] { run_defrag(activity); });
}

int query_nand_fragmentation(uint32_t* figure)
{
    auto& registry = pf::DeviceRegistry::shared();
    // The older class is looked up just when the first lookup finds nothing.
    auto services = registry.matchingServices(controllerClass);
    if (!services)
        services = registry.matchingServices(olderControllerClass);
    if (!services) {
        *figure = 0;
        // With no controller at all the answer is success and a figure of 0, which gives
        // run_defrag the same argument, 1, as a failed query.
        return 0;
    }
    std::shared_ptr<pf::RegistryService> accepting;
    for (auto& service : *services) {
        // The search stops at the first service that takes the write; the figure is read from that
        // one.
        if (service->setProperty(fragmentationProperty, pf::Value(true))) {
            accepting = service;
            break;
        }
    }
    if (!accepting)
        return invalidArgument;
    pf::Value value = accepting->property(fragmentationProperty, servicePlane, 0);
    // A boolean, such as the true written above, is refused rather than read as a figure of 1.
    if (!value.isNumber() || value.isBool())
        return invalidArgument;
    *figure = value.uint32Value();
    return 0;
}

void run_defrag(const std::shared_ptr<pf::BackgroundActivity>& activity)
{
    // Start time, restarts and polls belong to the whole run and are not reset by a restart, so
    // the budget and the limit hold across passes.
    const uint64_t startTime = uptimeNanoseconds();
    int restarts = 0;
    uint64_t polls = 0;
    bool deferring = false;

    for (bool restart = true; restart;) {
        restart = false;

        uint32_t figure = 0;
        // The figure goes in the upper 32 bits and bit 0 asks for a start: a figure of 5 gives
        // 0x0000000500000001. A failed query does not stop the run; it sends plain 1.
        uint64_t argument = query_nand_fragmentation(&figure) ? 1 : (static_cast<uint64_t>(figure) << 32) | 1;
        // A refused start leaves both loops with deferring still false, so the run is reported as
        // Done.
        if (int errorNumber = control(defragmentCommand, &argument)) {
            daemonLog.log("can't initiate defrag on %s : %d ", volumePath, errorNumber);
            print(pf::format("can't initiate defrag on %s : %s\n", volumePath, errorText(errorNumber)));
            break;
        }
        logAndPrint(pf::LogLevel::Default, "defrag starting on %s\n", volumePath);

        for (bool running = true; running;) {
            // Also true at poll 0. The break leaves restart false, which ends the outer loop as
            // well.
            if (polls % budgetCheckEvery == 0 && uptimeNanoseconds() - startTime >= runBudgetNanoseconds) {
                daemonLog.error("defrag running for 1 hour, terminating now");
                break;
            }
            uint32_t state = 0;
            if (int errorNumber = control(defragmentStateCommand, &state)) {
                logAndPrint(pf::LogLevel::Error, "error retrieving defrag state: %s\n", errorText(errorNumber));
                break;
            }
            if (state == stateMoreChunks) {
                // Once the 39 restarts are used up, a request for more chunks ends the run as an
                // idle reply does.
                if (restarts < restartLimit) {
                    daemonLog.log("Ulmo indicates further chunks need defrag, re-starting...");
                    ++restarts;
                    // Counted here because the break skips the increment at the end of the loop.
                    // It skips the deferral test and the sleep too, so the next pass starts at
                    // once.
                    ++polls;
                    restart = true;
                    break;
                }
                running = false;
            } else if (state == stateIdle) {
                daemonLog.log("Ulmo reported defrag status idle ");
                running = false;
            } else
                logAndPrint(pf::LogLevel::Debug, "ulmo defrag is still working... (progress state: %u)\n", state);

            // Reached after an idle reply as well: a deferral asked for by then is reported as
            // Defer, and without one the loop sleeps once more before it ends.
            if (activity->shouldDefer()) {
                deferring = true;
                break;
            }
            ++polls;
            sleepBetweenPolls(pollInterval);
        }
    }

    auto& scheduler = pf::BackgroundActivityScheduler::shared();
    if (deferring) {
        // Bit 0 clear asks for a stop. A failed stop is logged, and the activity is still set to
        // Defer.
        uint64_t stop = 0;
        if (int errorNumber = control(defragmentCommand, &stop))
            logAndPrint(pf::LogLevel::Error, "failed to stop defrag on %s : %s\n", volumePath, errorText(errorNumber));
        else
            logAndPrint(pf::LogLevel::Default, "DEFERRING: stopped defrag on %s\n", volumePath);
        if (activity->setState(pf::BackgroundActivity::Defer))
            daemonLog.log("DEFERRING Kivra activity on volume");
        else {
            daemonLog.error("failed set state to DEFER ");
            print("failed set state to DEFER \n");
        }
    } else {
        if (activity->setState(pf::BackgroundActivity::Done))
            daemonLog.log("DONE: Suspending defrag until next interval");
        else {
            daemonLog.error("failed set state to DONE");
            print("failed set state to DONE\n");
        }
    }
    // The outcomes above all come here, whether or not the activity accepted its new state.
    scheduler.cleanExit();
}
