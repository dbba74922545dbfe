#include "tools/podcast-library/ContainerWriter.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/fs/Applications.h"
#include "platform/fs/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTShowsPreferencesDataStore.h"
#include "podcasts/MTConstants.h"
#include "tools/podcast-library/LibraryDatabaseWriter.h"
#include "tools/podcast-library/LibrarySnapshotWriter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string systemError(int number)
{
    return std::strerror(number);
}

// Staging folders are named "<parent>/.<name>.tmp-<pid>-XXXXXX": the pid tells a later run whether the run that
// made one is gone, so that what a killed run left behind can be removed.
std::string stagingPrefix(const fs::path& target)
{
    return "." + target.filename().string() + ".tmp-";
}

// A new empty staging folder beside the target; empty on failure with errno set.
std::string makeStaging(const fs::path& target)
{
    std::string pattern
        = (target.parent_path() / (stagingPrefix(target) + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}

// The pid in a staging folder's name, or 0 when the name is not one this tool makes.
pid_t stagingOwner(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return 0;
    name.remove_prefix(prefix.size());
    size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6)
        return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : name.substr(dash + 1)) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric)
            return 0;
    }
    return pid;
}

// Removes the staging folders of earlier runs for this target whose process no longer exists. A folder whose owner
// still runs (or may: any answer but "no such process") is another run at work and stays, and so does anything
// that is not a folder of ours.
void removeStaleStaging(const fs::path& target)
{
    const std::string prefix = stagingPrefix(target);
    std::error_code code;
    for (fs::directory_iterator entry(target.parent_path(), code), end; !code && entry != end; entry.increment(code)) {
        pid_t owner = stagingOwner(entry->path().filename().string(), prefix);
        if (owner <= 0 || owner == getpid())
            continue;
        if (kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat status;
        if (lstat(entry->path().c_str(), &status) || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
            continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

// Swaps two existing paths in one step, so that no moment is without either.
int exchangePaths(const char* from, const char* to)
{
#if defined(RENAME_EXCHANGE)
    // The C library's wrapper, which comes with the flag's name (glibc 2.28 on).
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
#else
    constexpr unsigned exchange = 1 << 1; // RENAME_EXCHANGE of <linux/fs.h>
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, exchange));
#endif
}

bool createFolder(const std::string& path, std::string* error)
{
    std::error_code code;
    fs::create_directories(path, code);
    if (code) {
        *error = "cannot create " + path + ": " + code.message();
        return false;
    }
    return true;
}

// Points the platform's application lookup at a root while the container is written, and back afterwards.
class ContainerRootScope {
public:
    explicit ContainerRootScope(const std::string& root)
        : m_previous(pf::Applications::containerRoot())
    {
        pf::Applications::setContainerRoot(pf::String(root));
    }
    ~ContainerRootScope() { pf::Applications::setContainerRoot(m_previous); }

private:
    pf::String m_previous;
};

} // namespace

ContainerWriter::ContainerWriter(const LibraryOptions& options, ProgressLine progress)
    : m_options(options)
    , m_progress(std::move(progress))
    , m_plan(LibraryPlan::make(options))
    , m_summary(m_plan)
{
    std::error_code code;
    fs::path absolute = fs::absolute(fs::path(options.outputPath), code);
    if (code)
        absolute = options.outputPath;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    m_outputPath = absolute.string();
}

bool ContainerWriter::write(std::string* error)
{
    std::string message;
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };

    fs::path target(m_outputPath);
    if (target.filename().empty() || target == target.root_path())
        return fail("cannot write the library into " + m_outputPath + ": choose a folder below it");
    std::error_code code;
    auto status = fs::symlink_status(target, code);
    bool targetExists = fs::exists(status);
    if (targetExists) {
        // Only an earlier output of this tool or an empty folder is replaced; anything else may be someone's data.
        if (!fs::is_directory(status))
            return fail("cannot write the library into " + m_outputPath + ": it exists and is not a folder");
        bool replaceable = fs::exists(target / markerFileName) || fs::is_empty(target, code);
        if (!replaceable)
            return fail("refusing to replace " + m_outputPath
                + ": the folder is not empty and was not written by podcast-library");
    }
    if (!fs::is_directory(target.parent_path(), code))
        return fail("cannot write the library into " + m_outputPath + ": the folder " + target.parent_path().string()
            + " does not exist");

    removeStaleStaging(target);
    std::string staging = makeStaging(target);
    if (staging.empty())
        return fail("cannot write the library into " + m_outputPath + ": cannot create a folder in "
            + target.parent_path().string() + ": " + systemError(errno));
    auto discard = [](const std::string& path) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    };

    bool written;
    {
        ContainerRootScope scope(staging);
        written = writeContents(staging, &message);
    }
    if (!written) {
        discard(staging);
        return fail(message);
    }

    // An earlier library is swapped with the new one, never moved away first: a run killed at any point leaves one
    // of the two in place. The staging folder then holds the earlier library until it is removed.
    bool moved = targetExists && !exchangePaths(staging.c_str(), m_outputPath.c_str());
    if (!moved && targetExists && errno != ENOENT) {
        int number = errno;
        discard(staging);
        if (number == EINVAL || number == ENOSYS)
            return fail("cannot replace " + m_outputPath
                + ": the file system cannot swap two folders in one step; remove the folder first");
        return fail("cannot replace " + m_outputPath + ": " + systemError(number));
    }
    if (moved) {
        discard(staging);
        return true;
    }
    if (std::rename(staging.c_str(), m_outputPath.c_str())) {
        int number = errno;
        discard(staging);
        return fail("cannot move the library into " + m_outputPath + ": " + systemError(number));
    }
    return true;
}

bool ContainerWriter::writeContents(const std::string& root, std::string* error)
{
    const bool reports = m_progress && m_plan.totalEpisodes >= progressThreshold;
    auto say = [&](const std::string& line, bool final = false) {
        if (reports)
            m_progress(line, final);
    };

    // The podcast app's data container and bundle.
    std::string dataContainer = pf::Applications::dataContainerLocation(kMTApplicationBundleIdentifier).utf8();
    std::string dataDocuments = dataContainer + "/" + kMTLibraryDocumentsPath;
    std::string bundle = pf::Applications::containerRoot().appendingPathComponent("Bundles").utf8() + "/"
        + kMTApplicationBundleIdentifier;
    std::string group = pf::Applications::groupContainerLocation(kMTSharedGroupContainerId).utf8();
    std::string groupDocuments = group + "/" + kMTLibraryDocumentsPath;
    for (auto* folder : { &dataDocuments, &bundle, &groupDocuments }) {
        if (!createFolder(*folder, error))
            return false;
    }

    pf::Dictionary info {
        { pf::Bundle::IdentifierKey, pf::Value(kMTApplicationBundleIdentifier) },
        { pf::Bundle::NameKey, pf::Value("Podcasts") },
        { pf::Bundle::VersionKey, pf::Value("1") },
    };
    pf::ErrorRef infoError;
    if (!pf::PropertyList::writeValueToFile(
            pf::Value(info), pf::String(bundle + "/Info.plist"), pf::PropertyList::Format::XML, &infoError)) {
        *error = "cannot write " + bundle + "/Info.plist: " + (infoError ? infoError->description().utf8() : "");
        return false;
    }
    if (!MTLibraryModel::writeModelResource(pf::String(bundle))) {
        *error = "cannot write the library model resource into " + bundle;
        return false;
    }

    say("podcast-library: writing " + std::to_string(m_plan.shows.size()) + " shows and "
        + std::to_string(m_plan.totalEpisodes) + " episodes");
    LibraryDatabaseWriter database(m_plan, m_summary, [&](int64_t written, int64_t total) {
        int64_t percent = total ? written * 100 / total : 100;
        say("podcast-library: " + std::to_string(written) + " of " + std::to_string(total) + " episodes ("
            + std::to_string(percent) + "%)");
    });
    if (!database.write(groupDocuments + "/" + kLibraryDatabaseFilename, error))
        return false;

    // The shared preferences suite: the data version the library checks before it opens the database.
    auto suite = pf::UserDefaults::suite(kMTSharedGroupContainerId, pf::String(group));
    suite->setInteger(m_plan.dataVersion, kMTLibraryMigrationVersion);
    suite->setBool(false, kMTDetectedCorruptDB);
    suite->setString("manual", kShowsSortOrderKey);
    if (!suite->synchronize()) {
        *error = "cannot write the shared preferences " + suite->path().utf8();
        return false;
    }

    if (!LibrarySnapshotWriter::write(m_plan, dataDocuments, m_summary, error))
        return false;

    std::ofstream marker(root + "/" + markerFileName, std::ios::trunc);
    marker << "podcast-library seed " << m_plan.seed << "\n";
    if (!marker.flush()) {
        *error = "cannot write " + root + "/" + markerFileName;
        return false;
    }
    say("podcast-library: done", true);
    return true;
}
