#pragma once

#include <exception>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Runs the body on a thread of its own that has given up the capabilities which let root read and search anything,
// so that a file's permission bits bind it as they bind any other user (a mode-000 file fails to open with EACCES).
// Capabilities belong to the thread, so the rest of the process keeps its own. Answers false when the thread could
// not give them up; an exception of the body is thrown again on the caller's thread.
template <typename Body> bool runWithoutFileAccessOverride(Body&& body)
{
    bool dropped = false;
    std::exception_ptr failure;
    std::thread([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective &= ~overrides;
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
    return dropped;
}

} // namespace testsupport
