/*
 * Loads a regular file through a POSIX descriptor into a byte vector, under a size cap. The size
 * from fstat only sets the first buffer; the loop then reads to end of file, so the result holds
 * what was really read. Every failure leaves through one lambda, which sets outcome and code and
 * drops any partial bytes.
 */
#include "platform/fs/WholeFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

std::string WholeFileReader::Result::reason() const
{
    switch (outcome) {
    case Outcome::Read:
        return {};
    case Outcome::NotRegularFile:
        return code == EISDIR ? std::strerror(code) : "Not a regular file";
    case Outcome::TooLarge:
        return "File too large";
    case Outcome::CannotOpen:
    case Outcome::CannotRead:
        break;
    }
    return std::strerror(code);
}

WholeFileReader::Result WholeFileReader::read(const std::string& path, uint64_t maximumSize)
{
    Result result;
    auto failed = [&](Outcome outcome, int code) {
        result.outcome = outcome;
        result.code = code;
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        return std::move(result);
    };
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(Outcome::CannotOpen, path.empty() ? ENOENT : errno);
    // Closes the descriptor on each return below. The errno passed to failed() is read before this
    // destructor runs, so close() cannot overwrite it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat status;
    if (::fstat(fd, &status))
        return failed(Outcome::CannotOpen, errno);
    if (!S_ISREG(status.st_mode))
        return failed(Outcome::NotRegularFile, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > maximumSize)
        return failed(Outcome::TooLarge, EFBIG);
    // The file may grow while it is read; one byte past the limit is enough to refuse it.
    const uint64_t room = maximumSize < SIZE_MAX ? maximumSize + 1 : SIZE_MAX;
    // The spare byte lets an unchanged file finish without growing: 10 bytes get a buffer of 11,
    // and the next read returns 0.
    result.bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t length = 0;
    for (;;) {
        // A read into zero remaining bytes would look like end of file, so a full buffer must grow
        // first. With a limit of 100, a full 61 grows to 101, not 122, and a full 101 is refused.
        if (length == result.bytes.size()) {
            if (result.bytes.size() > maximumSize)
                return failed(Outcome::TooLarge, EFBIG);
            result.bytes.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t(result.bytes.size()) * 2, room)));
        }
        ssize_t got = ::read(fd, result.bytes.data() + length, result.bytes.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(Outcome::CannotRead, errno);
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    result.bytes.resize(length);
    result.outcome = Outcome::Read;
    return result;
}

} // namespace pf
