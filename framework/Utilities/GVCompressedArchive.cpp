#include "framework/Utilities/GVCompressedArchive.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/fs/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

std::mutex& copierLock()
{
    static std::mutex lock;
    return lock;
}

bool option(const pf::Dictionary& options, const char* name)
{
    auto* value = options.get(name);
    return value && value->boolValue();
}

// Splits an entry name into its components; refuses absolute names, "..", and empty or "." names.
bool safeComponents(const std::string& name, std::vector<std::string>& components)
{
    components.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string component = name.substr(start, end - start);
        if (component == "..")
            return false;
        if (component.find('\\') != std::string::npos || component.find('\0') != std::string::npos)
            return false;
        if (!component.empty() && component != ".")
            components.push_back(component);
        start = end + 1;
    }
    return !components.empty();
}

std::string joined(const std::vector<std::string>& components, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            path += '/';
        path += components[i];
    }
    return path;
}

// A link stays inside when its target, read from the link's folder, never climbs above the destination and never
// goes through another link of the archive (whose own target would change where ".." leads).
bool linkStaysInside(
    const std::vector<std::string>& linkComponents, const std::string& target, const std::set<std::string>& linkPaths)
{
    if (target.empty() || target[0] == '/')
        return false;
    std::vector<std::string> position(linkComponents.begin(), linkComponents.end() - 1);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        parts.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        auto& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (position.empty())
                return false;
            position.pop_back();
            continue;
        }
        position.push_back(part);
        bool last = i + 1 == parts.size();
        if (!last && linkPaths.count(joined(position, position.size())))
            return false;
    }
    return true;
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index, mode_t& mode)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    mode = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    mode = static_cast<mode_t>(attributes >> 16);
    return S_ISLNK(mode);
}

bool readEntry(zip_t* archive, zip_uint64_t index, std::string& contents, zip_uint64_t limit)
{
    zip_stat_t status;
    if (zip_stat_index(archive, index, 0, &status) != 0 || !(status.valid & ZIP_STAT_SIZE) || status.size > limit)
        return false;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    contents.resize(status.size);
    zip_int64_t read = status.size ? zip_fread(file, contents.data(), status.size) : 0;
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(status.size);
}

// What one extraction may still write, and what it wrote, so that a refused one can be taken back.
struct Expansion {
    uint64_t left { 0 };
    bool refused { false };
    std::vector<std::string> written; // files and links, in the order they were made
    std::vector<std::string> folders; // folders it made, outer ones first

    // Claims room for the bytes; false (and refused) when they do not fit.
    bool claim(uint64_t bytes)
    {
        if (bytes > left) {
            refused = true;
            return false;
        }
        left -= bytes;
        return true;
    }

    void takeBack() const
    {
        for (auto item = written.rbegin(); item != written.rend(); ++item)
            unlink(item->c_str());
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            rmdir(folder->c_str());
    }
};

bool makeFolders(
    const std::string& root, const std::vector<std::string>& components, size_t count, Expansion& expansion)
{
    std::string path = root;
    for (size_t i = 0; i < count; ++i) {
        path += '/' + components[i];
        struct stat status;
        if (lstat(path.c_str(), &status) == 0) {
            // Never write through a link, whoever made it.
            if (!S_ISDIR(status.st_mode))
                return false;
            continue;
        }
        if (mkdir(path.c_str(), 0755) == 0)
            expansion.folders.push_back(path);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

// Makes the destination and the folders above it that are missing, noting each one made.
bool makeDestination(const std::string& destination, Expansion& expansion)
{
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = destination; !folder.empty() && !fs::exists(fs::symlink_status(folder, error));
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.root_path() || folder.parent_path() == folder)
            break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (mkdir(folder->c_str(), 0755) == 0)
            expansion.folders.push_back(folder->string());
        else if (errno != EEXIST)
            return false;
    }
    return fs::is_directory(destination, error);
}

uint64_t freeSpace(const std::string& folder)
{
    struct statvfs info;
    if (statvfs(folder.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bavail) * (info.f_frsize ? info.f_frsize : info.f_bsize);
}

// The sum of the sizes the entries declare, saturating; what the walk then really writes is counted again.
uint64_t declaredSize(zip_t* archive, zip_int64_t count)
{
    uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t status;
        if (zip_stat_index(archive, index, 0, &status) != 0 || !(status.valid & ZIP_STAT_SIZE))
            continue;
        total = status.size > UINT64_MAX - total ? UINT64_MAX : total + status.size;
    }
    return total;
}

pf::ErrorRef expansionError(int code, const std::string& destination, uint64_t bound)
{
    const char* reason = code == ENOSPC ? "The archive expands to more than the free space of %llu bytes"
                                        : "The archive expands to more than %llu bytes";
    return pf::Error::make(pf::FileManager::errorDomain(), code,
        pf::Dictionary { { pf::LocalizedDescriptionKey, pf::format(reason, static_cast<unsigned long long>(bound)) },
            { "Path", pf::String(destination) } });
}

bool writeFileEntry(zip_t* archive, zip_uint64_t index, const std::string& path, mode_t mode, Expansion& expansion)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode ? (mode & 0777) : 0644);
    if (fd < 0) {
        zip_fclose(file);
        return false;
    }
    expansion.written.push_back(path);
    bool ok = true;
    char buffer[65536];
    for (;;) {
        zip_int64_t count = zip_fread(file, buffer, sizeof buffer);
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0)
            break;
        // Counted as it comes: the sizes an archive declares bind nothing, its entries inflate past them.
        if (!expansion.claim(static_cast<uint64_t>(count))) {
            ok = false;
            break;
        }
        for (zip_int64_t written = 0; written < count;) {
            ssize_t result = write(fd, buffer + written, static_cast<size_t>(count - written));
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            written += result;
        }
        if (!ok)
            break;
    }
    ok = close(fd) == 0 && ok;
    return zip_fclose(file) == 0 && ok;
}

bool extract(const std::string& source, const std::string& destination, uint64_t maximum, pf::ErrorRef* errorSlot)
{
    int error = 0;
    zip_t* archive = zip_open(source.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    Expansion expansion;
    expansion.left = maximum;
    bool ok = makeDestination(destination, expansion);
    uint64_t space = ok ? freeSpace(destination) : 0;
    bool spaceBinds = space < maximum;
    expansion.left = std::min(maximum, space);
    uint64_t bound = expansion.left;

    struct Link {
        std::vector<std::string> components;
        std::string target;
    };
    std::vector<Link> links;
    std::set<std::string> linkPaths;
    zip_int64_t count = ok ? zip_get_num_entries(archive, 0) : 0;
    // An honest archive that cannot fit is refused before anything is written.
    if (ok && declaredSize(archive, count) > bound) {
        expansion.refused = true;
        ok = false;
    }
    std::vector<std::string> components;
    // Links first, as a list: files and folders are written before any link exists, so nothing is written
    // through one.
    for (zip_int64_t index = 0; ok && index < count; ++index) {
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        mode_t mode;
        if (!name || !safeComponents(name, components)) {
            ok = false;
            break;
        }
        if (isLinkEntry(archive, index, mode)) {
            Link link { components, {} };
            if (!readEntry(archive, index, link.target, PATH_MAX)) {
                ok = false;
                break;
            }
            linkPaths.insert(joined(components, components.size()));
            links.push_back(std::move(link));
        }
    }
    for (auto& link : links)
        ok = ok && linkStaysInside(link.components, link.target, linkPaths);

    for (zip_int64_t index = 0; ok && index < count; ++index) {
        std::string name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        mode_t mode;
        safeComponents(name, components);
        if (isLinkEntry(archive, index, mode))
            continue;
        bool folder = name.back() == '/';
        if (!makeFolders(destination, components, folder ? components.size() : components.size() - 1, expansion)) {
            ok = false;
            break;
        }
        if (!folder)
            ok = writeFileEntry(
                archive, index, destination + '/' + joined(components, components.size()), mode, expansion);
    }
    for (auto& link : links) {
        if (!ok)
            break;
        std::string path = destination + '/' + joined(link.components, link.components.size());
        ok = expansion.claim(link.target.size())
            && makeFolders(destination, link.components, link.components.size() - 1, expansion)
            && symlink(link.target.c_str(), path.c_str()) == 0;
        if (ok)
            expansion.written.push_back(path);
    }
    zip_discard(archive);
    if (expansion.refused) {
        expansion.takeBack();
        pf::setError(errorSlot, expansionError(spaceBinds ? ENOSPC : EFBIG, destination, bound));
    }
    return ok;
}

bool addTree(zip_t* archive, const fs::path& path, const std::string& name)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        std::error_code error;
        auto target = fs::read_symlink(path, error).string();
        if (error)
            return false;
        char* copy = static_cast<char*>(malloc(target.size() ? target.size() : 1));
        memcpy(copy, target.data(), target.size());
        zip_source_t* source = zip_source_buffer(archive, copy, target.size(), 1);
        zip_int64_t index
            = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            return false;
        }
        return zip_file_set_external_attributes(
                   archive, index, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16)
            == 0;
    }
    if (S_ISDIR(status.st_mode)) {
        if (!name.empty()) {
            zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0)
                return false;
            zip_file_set_external_attributes(
                archive, index, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFDIR | (status.st_mode & 0777)) << 16);
        }
        std::error_code error;
        std::vector<fs::path> children;
        for (auto& child : fs::directory_iterator(path, error))
            children.push_back(child.path());
        if (error)
            return false;
        std::sort(children.begin(), children.end());
        for (auto& child : children) {
            auto childName = (name.empty() ? "" : name + "/") + child.filename().string();
            if (!addTree(archive, child, childName))
                return false;
        }
        return true;
    }
    if (!S_ISREG(status.st_mode))
        return false; // sockets, pipes and devices have no contents to pack
    // Opened now so that an unreadable file fails here, not in the middle of writing the archive.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        return false;
    }
    zip_file_set_external_attributes(
        archive, index, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFREG | (status.st_mode & 0777)) << 16);
    return true;
}

bool create(const std::string& source, const std::string& destination, bool keepParent)
{
    fs::path sourcePath(source);
    while (sourcePath.has_filename() == false && sourcePath.has_parent_path() && sourcePath != sourcePath.root_path())
        sourcePath = sourcePath.parent_path();
    struct stat status;
    if (lstat(sourcePath.c_str(), &status) != 0)
        return false;
    int error = 0;
    zip_t* archive = zip_open(destination.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    bool ok;
    if (keepParent || !S_ISDIR(status.st_mode))
        ok = addTree(archive, sourcePath, sourcePath.filename().string());
    else
        ok = addTree(archive, sourcePath, "");
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0 || (zip_discard(archive), false);
}

} // namespace

bool GVCompressedArchive::runCopierWithOptions(
    const pf::Dictionary& options, const pf::URL& source, const pf::URL& destination, pf::ErrorRef* error)
{
    std::lock_guard lock(copierLock());
    auto sourcePath = source.path();
    auto destinationPath = destination.path();
    if (sourcePath.isEmpty() || destinationPath.isEmpty())
        return false;
    if (option(options, "extractPKZip")) {
        uint64_t maximum = maximumExpandedSize;
        if (auto* lowered = options.get(maximumExpandedSizeOption); lowered && lowered->isNumber())
            maximum = std::min(maximum, lowered->uint64Value());
        return extract(sourcePath.utf8(), destinationPath.utf8(), maximum, error);
    }
    if (option(options, "createPKZip"))
        return create(sourcePath.utf8(), destinationPath.utf8(), option(options, "keepParent"));
    return false;
}

bool GVCompressedArchive::extractZipArchiveFromSource(
    const pf::URL& source, const pf::URL& destination, pf::ErrorRef* error)
{
    return runCopierWithOptions(
        { { "copyExtendedAttributes", true }, { "copyResources", true }, { "extractPKZip", true } }, source,
        destination, error);
}

bool GVCompressedArchive::createZipArchiveFromSource(const pf::URL& source, const pf::URL& destination)
{
    return runCopierWithOptions({ { "copyExtendedAttributes", true }, { "copyResources", true },
                                    { "createPKZip", true }, { "keepParent", true } },
        source, destination);
}

bool GVCompressedArchive::createZipArchiveExcludingParentFromSource(const pf::URL& source, const pf::URL& destination)
{
    return runCopierWithOptions(
        { { "copyExtendedAttributes", true }, { "copyResources", true }, { "createPKZip", true } }, source,
        destination);
}
