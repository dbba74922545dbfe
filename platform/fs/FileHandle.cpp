/*
 * Opens files by path and reads, writes, seeks, truncates and syncs them through a descriptor that
 * each handle owns. The three factories share one helper, which turns a failed open into an error
 * and a null pointer. From then on the operations run under m_lock and check m_descriptor first,
 * where -1 means closed. The position is the kernel's own, so reads, writes and seeks on one
 * handle all move the same offset.
 */
#include "platform/fs/FileHandle.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileManager.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

namespace {

    // The constructor is private, so this free function cannot build a handle itself. Each factory
    // passes a captureless lambda, which has the member's access and converts to the plain
    // function pointer.
    std::shared_ptr<FileHandle> open(
        const String& path, int flags, ErrorRef* error, std::shared_ptr<FileHandle> (*make)(int))
    {
        int fd = path.isEmpty() ? -1 : ::open(path.utf8().c_str(), flags | O_CLOEXEC);
        // The errno value is saved at once, because later calls may overwrite it. An empty path
        // never reaches the system and is reported as ENOENT.
        int code = fd < 0 ? (path.isEmpty() ? ENOENT : errno) : 0;
        if (fd >= 0) {
            struct stat status;
            // A folder opened for reading is let through; with O_WRONLY or O_RDWR it ends as
            // EISDIR. If fstat itself fails, the descriptor is kept.
            if (!::fstat(fd, &status) && S_ISDIR(status.st_mode) && (flags & O_ACCMODE) != O_RDONLY) {
                ::close(fd);
                fd = -1;
                code = EISDIR;
            }
        }
        if (fd < 0) {
            Dictionary info;
            info.set("Path", Value(path));
            info.set(LocalizedDescriptionKey, Value(String(std::strerror(code)) + ": " + path));
            setError(error, Error::make(FileManager::errorDomain(), code, info));
            return nullptr;
        }
        return make(fd);
    }

} // namespace

FileHandle::FileHandle(int descriptor)
    : m_descriptor(descriptor)
{
}

FileHandle::~FileHandle()
{
    // Does nothing more when the handle was already closed, since close() leaves -1 behind.
    close();
}

std::shared_ptr<FileHandle> FileHandle::forReading(const String& path, ErrorRef* error)
{
    return open(path, O_RDONLY, error, [](int fd) { return std::shared_ptr<FileHandle>(new FileHandle(fd)); });
}

std::shared_ptr<FileHandle> FileHandle::forWriting(const String& path, ErrorRef* error)
{
    return open(path, O_WRONLY, error, [](int fd) { return std::shared_ptr<FileHandle>(new FileHandle(fd)); });
}

std::shared_ptr<FileHandle> FileHandle::forUpdating(const String& path, ErrorRef* error)
{
    return open(path, O_RDWR, error, [](int fd) { return std::shared_ptr<FileHandle>(new FileHandle(fd)); });
}

bool FileHandle::isOpen() const
{
    std::lock_guard lock(m_lock);
    return m_descriptor >= 0;
}

int FileHandle::fileDescriptor() const
{
    std::lock_guard lock(m_lock);
    // The handle still owns the number. It is valid until close() runs, after which the system may
    // give the same number to another file.
    return m_descriptor;
}

uint64_t FileHandle::offset() const
{
    std::lock_guard lock(m_lock);
    if (m_descriptor < 0)
        return 0;
    // Moving by 0 from the current position just reports it. Descriptors that cannot seek, such as
    // pipes, make lseek fail and answer 0.
    off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

uint64_t FileHandle::seekToEnd()
{
    std::lock_guard lock(m_lock);
    if (m_descriptor < 0)
        return 0;
    off_t position = ::lseek(m_descriptor, 0, SEEK_END);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool FileHandle::seek(uint64_t offset)
{
    std::lock_guard lock(m_lock);
    // A larger value would turn negative in the signed off_t, so 2^63 is refused here instead of
    // reaching lseek as a negative offset.
    if (m_descriptor < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileHandle::truncate(uint64_t length)
{
    std::lock_guard lock(m_lock);
    if (m_descriptor < 0 || length > static_cast<uint64_t>(INT64_MAX))
        return false;
    // The offset stays where it was: after cutting a file to 10 bytes with the offset at 50, the
    // next write lands at 50 and bytes 10 to 49 read as zeros.
    return !::ftruncate(m_descriptor, static_cast<off_t>(length));
}

bool FileHandle::write(const Data& data, ErrorRef* error)
{
    // Takes no lock here: m_lock is not recursive, and the overload below locks it.
    return write(data.bytes(), data.size(), error);
}

bool FileHandle::write(const void* bytes, size_t length, ErrorRef* error)
{
    std::lock_guard lock(m_lock);
    int code = 0;
    if (m_descriptor < 0)
        code = EBADF;
    auto* cursor = static_cast<const uint8_t*>(bytes);
    // A closed handle fails even for length 0, while an open one then succeeds without a system
    // call. With length 10 and a first write of 4, the second pass sends the remaining 6. On
    // failure the bytes already written stay in the file.
    while (!code && length) {
        ssize_t written = ::write(m_descriptor, cursor, length);
        if (written < 0) {
            if (errno != EINTR)
                code = errno;
            continue;
        }
        cursor += written;
        length -= static_cast<size_t>(written);
    }
    if (code) {
        setError(error, Error::make(FileManager::errorDomain(), code));
        return false;
    }
    return true;
}

Data FileHandle::read(size_t maximumLength)
{
    std::lock_guard lock(m_lock);
    if (m_descriptor < 0)
        return Data();
    // The whole maximum is allocated before reading, so the argument sets the memory cost even for
    // a tiny file.
    std::vector<uint8_t> bytes(maximumLength);
    size_t filled = 0;
    while (filled < maximumLength) {
        ssize_t got = ::read(m_descriptor, bytes.data() + filled, maximumLength - filled);
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes gathered so far are dropped, although the file offset has already moved past them.
        if (got < 0)
            return Data();
        // Zero means end of file, the one case that ends the loop with fewer bytes than asked for.
        if (!got)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return Data(std::move(bytes));
}

Data FileHandle::readToEnd()
{
    std::lock_guard lock(m_lock);
    if (m_descriptor < 0)
        return Data();
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(m_descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Data();
        if (!got)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return Data(std::move(bytes));
}

bool FileHandle::synchronize()
{
    std::lock_guard lock(m_lock);
    return m_descriptor >= 0 && !::fsync(m_descriptor);
}

void FileHandle::close()
{
    std::lock_guard lock(m_lock);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // Forgetting the number makes a second close() harmless; otherwise it could close an unrelated
    // file that had received the same number.
    m_descriptor = -1;
}

} // namespace pf
