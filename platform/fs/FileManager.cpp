/*
 * Carries out path-based file operations with POSIX calls and reports failures as errors built
 * from errno. Recursive helpers for copying and removing trees pass a plain errno code upward, and
 * the public method at the top turns it into one error naming the path the caller gave. Moving
 * tries a rename first and falls back on those helpers across file systems. Atomic writing fills a
 * temporary sibling and renames it over the target. The manager has no fields; the one piece of
 * shared state for writes is an atomic counter for temporary names.
 */
#include "platform/fs/FileManager.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"
#include "platform/fs/WholeFileReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace pf {

namespace {

    std::string native(const String& path)
    {
        return path.utf8();
    }

    ErrorRef makeError(int code, const String& path, const String& destination = String())
    {
        Dictionary info;
        info.set("Path", Value(path));
        // A null destination marks an operation on a single path, so the key is left out.
        if (!destination.isNull())
            info.set("DestinationPath", Value(destination));
        info.set(LocalizedDescriptionKey, Value(String(std::strerror(code)) + ": " + path));
        return Error::make(FileManager::errorDomain(), code, info);
    }

    // Answers false so that callers can report and return in one statement. The code is passed by
    // value, so errno is captured before building the error can change it.
    bool fail(ErrorRef* error, int code, const String& path, const String& destination = String())
    {
        setError(error, makeError(code, path, destination));
        return false;
    }

    Date dateFrom(const timespec& time)
    {
        // Seconds and nanoseconds are joined in one double: 5 s and 250000000 ns give 5.25.
        return Date::fromUnixTime(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9);
    }

    // On false, errno still holds the failed write's code, and callers must save it before making
    // another system call.
    bool writeAll(int fd, const uint8_t* bytes, size_t length)
    {
        while (length) {
            ssize_t written = ::write(fd, bytes, length);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

    // The temporary name stays in the target's folder because rename cannot cross file systems.
    // The process id separates processes and the counter separates calls within one: "/a/b.txt" in
    // process 42 gives "/a/.b.txt.tmp-42-1" on the first call.
    std::string temporarySibling(const std::string& path)
    {
        static std::atomic<uint64_t> counter { 0 };
        auto slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }

    // Works depth first, since rmdir accepts just empty folders. lstat keeps links from being
    // followed: a link to a folder is unlinked and the folder it points to stays untouched.
    bool removeTree(const std::string& path, int& code)
    {
        struct stat status;
        if (::lstat(path.c_str(), &status)) {
            code = errno;
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            DIR* dir = ::opendir(path.c_str());
            if (!dir) {
                code = errno;
                return false;
            }
            bool ok = true;
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                // A failed child does not stop the loop, so as much as possible is removed and
                // code ends with the last failure.
                if (!removeTree(path + "/" + name, code))
                    ok = false;
            }
            ::closedir(dir);
            // Returning before rmdir keeps the child's code, which ENOTEMPTY would otherwise
            // replace.
            if (!ok)
                return false;
            if (::rmdir(path.c_str())) {
                code = errno;
                return false;
            }
            return true;
        }
        if (::unlink(path.c_str())) {
            code = errno;
            return false;
        }
        return true;
    }

    bool copyFile(const std::string& from, const std::string& to, mode_t mode, int& code)
    {
        int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            code = errno;
            return false;
        }
        // O_EXCL refuses an existing destination, so the file unlinked after a failure further
        // down is one that this call created. The process's mask still applies to the mode.
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
        if (out < 0) {
            code = errno;
            ::close(in);
            return false;
        }
        uint8_t buffer[65536];
        bool ok = true;
        for (;;) {
            ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Either the read or writeAll() has just set errno, so it is saved before the close
            // calls below can change it.
            if (got < 0 || (got > 0 && !writeAll(out, buffer, static_cast<size_t>(got)))) {
                code = errno;
                ok = false;
                break;
            }
            if (!got)
                break;
        }
        ::close(in);
        // The close comes first in the condition, so the output is closed even after a failed
        // copy. Its result matters because some file systems report write errors this late; an
        // earlier code is kept.
        if (::close(out) && ok) {
            code = errno;
            ok = false;
        }
        if (!ok)
            ::unlink(to.c_str());
        return ok;
    }

    // Copies by kind: links are recreated, folders are made and then filled, regular files go to
    // copyFile(). It stops at the first failure and leaves what it has copied; moveItem() then
    // removes that part, while copyItem() leaves it in place.
    bool copyTree(const std::string& from, const std::string& to, int& code)
    {
        struct stat status;
        if (::lstat(from.c_str(), &status)) {
            code = errno;
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            // readlink does not add a terminator and returns the length, so the buffer is cut to
            // it afterwards. A 5-byte target gets 6 bytes of room and is resized to 5.
            std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
            ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
            if (length < 0) {
                code = errno;
                return false;
            }
            target.resize(static_cast<size_t>(length));
            if (::symlink(target.c_str(), to.c_str())) {
                code = errno;
                return false;
            }
            return true;
        }
        if (S_ISDIR(status.st_mode)) {
            if (::mkdir(to.c_str(), status.st_mode & 07777)) {
                code = errno;
                return false;
            }
            DIR* dir = ::opendir(from.c_str());
            if (!dir) {
                code = errno;
                return false;
            }
            bool ok = true;
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                if (!copyTree(from + "/" + name, to + "/" + name, code)) {
                    ok = false;
                    break;
                }
            }
            ::closedir(dir);
            return ok;
        }
        // FIFOs, sockets and devices are refused, because opening one as if it were a file could
        // block or read without end. One such entry fails the copy of the whole tree.
        if (!S_ISREG(status.st_mode)) {
            code = ENOTSUP;
            return false;
        }
        return copyFile(from, to, status.st_mode, code);
    }

} // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

const String& FileManager::errorDomain()
{
    static const String domain("FileErrorDomain");
    return domain;
}

bool FileManager::fileExists(const String& path) const
{
    bool isDirectory;
    return fileExists(path, isDirectory);
}

bool FileManager::fileExists(const String& path, bool& isDirectory) const
{
    // Set first so that the caller's variable is defined on each way out, including failure.
    isDirectory = false;
    if (path.isEmpty())
        return false;
    struct stat status;
    // stat follows links, unlike attributesOfItem(): a link to a folder counts as a folder, and a
    // link whose target is missing counts as absent.
    if (::stat(native(path).c_str(), &status))
        return false;
    isDirectory = S_ISDIR(status.st_mode);
    return true;
}

bool FileManager::isDirectory(const String& path) const
{
    bool isDirectory;
    return fileExists(path, isDirectory) && isDirectory;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const String& path, ErrorRef* error) const
{
    struct stat status;
    if (path.isEmpty() || ::lstat(native(path).c_str(), &status)) {
        fail(error, path.isEmpty() ? ENOENT : errno, path);
        return std::nullopt;
    }
    FileAttributes attributes;
    // Kinds not tested here, such as FIFOs, sockets and devices, keep the default FileType::Other.
    if (S_ISREG(status.st_mode))
        attributes.type = FileType::Regular;
    else if (S_ISDIR(status.st_mode))
        attributes.type = FileType::Directory;
    else if (S_ISLNK(status.st_mode))
        attributes.type = FileType::SymbolicLink;
    attributes.size = static_cast<uint64_t>(status.st_size);
    attributes.modificationDate = dateFrom(status.st_mtim);
    attributes.creationDate = dateFrom(status.st_ctim);
    // The mask drops the file-type bits: a mode of 0100644 becomes 0644.
    attributes.permissions = status.st_mode & 07777;
    return attributes;
}

bool FileManager::setModificationDate(const String& path, const Date& date, ErrorRef* error)
{
    double seconds = date.unixTime();
    // Rounding down rather than toward zero keeps the nanosecond part non-negative for dates
    // before 1970: -1.25 becomes -2 seconds and 750000000 nanoseconds.
    double whole = std::floor(seconds);
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    // utimensat rejects 1000000000 nanoseconds or more, so the clamp catches a fraction that
    // reaches that through rounding.
    times[1].tv_nsec = static_cast<long>(std::clamp((seconds - whole) * 1e9, 0.0, 999999999.0));
    if (::utimensat(AT_FDCWD, native(path).c_str(), times, AT_SYMLINK_NOFOLLOW))
        return fail(error, errno, path);
    return true;
}

bool FileManager::createDirectory(const String& path, bool withIntermediates, ErrorRef* error)
{
    if (path.isEmpty())
        return fail(error, ENOENT, path);
    std::string target = native(path);
    if (!withIntermediates) {
        if (::mkdir(target.c_str(), 0755))
            return fail(error, errno, path);
        return true;
    }
    size_t position = 0;
    for (;;) {
        // Searching from position + 1 skips a leading slash. For "/a/b" the prefixes are "/a" and
        // then, with no slash left, the whole "/a/b".
        position = target.find('/', position + 1);
        std::string prefix = target.substr(0, position);
        // EEXIST is accepted for each prefix, since the folder may be there already or have just
        // been made by another process. It also covers a plain file of that name, which is why the
        // result is checked with stat after the loop.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) && errno != EEXIST)
            return fail(error, errno, path);
        if (position == std::string::npos)
            break;
    }
    struct stat status;
    if (::stat(target.c_str(), &status))
        return fail(error, errno, path);
    if (!S_ISDIR(status.st_mode))
        return fail(error, ENOTDIR, path);
    return true;
}

bool FileManager::createFile(const String& path, const Data& contents, ErrorRef* error)
{
    // Null contents are swapped for empty ones, so the default argument creates an empty file.
    return writeFile(path, contents.isNull() ? Data::empty() : contents, true, error);
}

bool FileManager::moveItem(const String& from, const String& to, ErrorRef* error)
{
    std::string source = native(from);
    std::string destination = native(to);
    struct stat status;
    // The source is checked first, so a missing source is reported as such even when the
    // destination exists.
    if (::lstat(source.c_str(), &status))
        return fail(error, errno, from, to);
    // rename would silently replace an existing file. lstat also finds a link whose target is
    // missing, so that counts as existing too.
    if (!::lstat(destination.c_str(), &status))
        return fail(error, EEXIST, from, to);
    if (!::rename(source.c_str(), destination.c_str()))
        return true;
    // EXDEV means that the two paths lie on different file systems, the one failure that copying
    // and deleting can get round.
    if (errno != EXDEV)
        return fail(error, errno, from, to);
    int code = 0;
    if (!copyTree(source, destination, code)) {
        int ignored;
        // The cleanup gets its own code variable so that the copy's failure is the one reported.
        removeTree(destination, ignored);
        return fail(error, code, from, to);
    }
    // The source goes only after the copy is complete. If removing it fails, the full copy stays
    // at the destination and the move still answers false.
    if (!removeTree(source, code))
        return fail(error, code, from, to);
    return true;
}

bool FileManager::copyItem(const String& from, const String& to, ErrorRef* error)
{
    std::string destination = native(to);
    struct stat status;
    if (!::lstat(destination.c_str(), &status))
        return fail(error, EEXIST, from, to);
    int code = 0;
    if (!copyTree(native(from), destination, code))
        return fail(error, code, from, to);
    return true;
}

bool FileManager::removeItem(const String& path, ErrorRef* error)
{
    if (path.isEmpty())
        return fail(error, ENOENT, path);
    int code = 0;
    if (!removeTree(native(path), code))
        return fail(error, code, path);
    return true;
}

std::optional<std::vector<String>> FileManager::contentsOfDirectory(const String& path, ErrorRef* error) const
{
    DIR* dir = path.isEmpty() ? nullptr : ::opendir(native(path).c_str());
    if (!dir) {
        fail(error, path.isEmpty() ? ENOENT : errno, path);
        return std::nullopt;
    }
    std::vector<String> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(String::fromUTF8Lossy(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

String FileManager::canonicalPath(const String& path, ErrorRef* error) const
{
    if (path.isEmpty()) {
        fail(error, ENOENT, path);
        return String();
    }
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free.
    char* resolved = ::realpath(native(path).c_str(), nullptr);
    if (!resolved) {
        fail(error, errno, path);
        return String();
    }
    String result = String::fromUTF8Lossy(resolved);
    std::free(resolved);
    return result;
}

std::optional<std::vector<String>> FileManager::subpathsOfDirectory(const String& path, ErrorRef* error) const
{
    auto top = contentsOfDirectory(path, error);
    if (!top)
        return std::nullopt;
    std::vector<String> subpaths;
    // A stack replaces recursion. Names are pushed in reverse so that the smallest is taken first.
    std::vector<String> pending(top->rbegin(), top->rend());
    while (!pending.empty()) {
        String relative = pending.back();
        pending.pop_back();
        subpaths.push_back(relative);
        struct stat status;
        // lstat: a link to a folder is an entry, not a way into that folder.
        if (::lstat(native(path.appendingPathComponent(relative)).c_str(), &status) || !S_ISDIR(status.st_mode))
            continue;
        // No error slot is passed, so a subfolder that cannot be listed leaves the caller's error
        // untouched.
        if (auto children = contentsOfDirectory(path.appendingPathComponent(relative))) {
            for (auto child = children->rbegin(); child != children->rend(); ++child)
                pending.push_back(relative.appendingPathComponent(*child));
        }
    }
    // The walk's order is not the sorted order: it yields "a", "a/b", "a.txt", but "." sorts
    // before "/", so "a.txt" must come ahead of "a/b".
    std::sort(subpaths.begin(), subpaths.end());
    return subpaths;
}

Data FileManager::contentsOfFile(const String& path, ErrorRef* error) const
{
    WholeFileReader::Result file = WholeFileReader::read(native(path), maximumContentsLength);
    // The error is built here rather than by fail() because the reader supplies its own reason
    // text in place of the strerror message.
    if (!file.isRead()) {
        Dictionary info;
        info.set("Path", Value(path));
        info.set(LocalizedDescriptionKey, Value(String::fromUTF8Lossy(file.reason()) + ": " + path));
        setError(error, Error::make(errorDomain(), file.code, info));
        return Data();
    }
    return Data(std::move(file.bytes));
}

bool FileManager::writeFile(const String& path, const Data& contents, bool atomically, ErrorRef* error)
{
    if (path.isEmpty())
        return fail(error, ENOENT, path);
    std::string target = native(path);
    std::string written = atomically ? temporarySibling(target) : target;
    // A non-atomic write empties the target right here, so a later failure leaves it cut short. An
    // atomic one leaves the target alone until the rename.
    int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, errno, path);
    bool ok = writeAll(fd, contents.bytes(), contents.size());
    int code = ok ? 0 : errno;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file whose contents were never stored. Non-atomic writes skip this cost.
    if (ok && atomically && ::fsync(fd)) {
        ok = false;
        code = errno;
    }
    if (::close(fd) && ok) {
        ok = false;
        code = errno;
    }
    // rename swaps the name in one step, so readers see either the old file or the whole new one.
    // The target takes on the new file's mode, not that of the file it replaces.
    if (ok && atomically && ::rename(written.c_str(), target.c_str())) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        if (atomically)
            ::unlink(written.c_str());
        return fail(error, code, path);
    }
    return true;
}

String FileManager::currentDirectoryPath() const
{
    char buffer[4096];
    // The buffer holds paths of up to 4095 bytes plus the terminator; getcwd fails on longer ones
    // and the answer is a null string.
    if (!::getcwd(buffer, sizeof buffer))
        return String();
    return String::fromUTF8Lossy(buffer);
}

bool FileManager::isWritableFileAtPath(const String& path) const
{
    if (path.isEmpty())
        return false;
    std::string native = path.utf8();
    if (::access(native.c_str(), W_OK) == 0)
        return true;
    // Other failures, such as EACCES or EROFS, concern an item that may well exist, so the answer
    // is no without looking at its folder.
    if (errno != ENOENT)
        return false;
    auto slash = native.find_last_of('/');
    // "a.txt" checks ".", "/a.txt" checks "/" and "/x/a.txt" checks "/x". If the folder is missing
    // too, the access call below fails and the answer is false.
    std::string folder
        = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : native.substr(0, slash));
    return ::access(folder.c_str(), W_OK) == 0;
}

std::optional<Dictionary> FileManager::attributesOfFileSystemForPath(const String& path, ErrorRef* error) const
{
    struct statvfs info;
    if (path.isEmpty() || ::statvfs(path.utf8().c_str(), &info) != 0) {
        fail(error, path.isEmpty() ? ENOENT : errno, path);
        return std::nullopt;
    }
    // Block counts are in units of f_frsize, with f_bsize as the fallback when that is 0: 1000
    // blocks of 4096 give 4096000 bytes. The free figures use f_bavail and f_favail, which leave
    // out what is reserved for privileged processes.
    uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return Dictionary { { "FileSystemSize", Value(uint64_t(info.f_blocks) * unit) },
        { "FileSystemFreeSize", Value(uint64_t(info.f_bavail) * unit) },
        { "FileSystemNodes", Value(uint64_t(info.f_files)) },
        { "FileSystemFreeNodes", Value(uint64_t(info.f_favail)) } };
}

} // namespace pf
