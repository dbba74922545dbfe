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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string systemError(int number)
{
    return std::strerror(number);
}

// A new empty folder "<parent>/.<name>.<role>-XXXXXX"; empty on failure with errno set.
std::string makeSibling(const fs::path& target, const char* role)
{
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + "." + role + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern;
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

    std::string staging = makeSibling(target, "tmp");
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

    std::string previous;
    if (targetExists) {
        previous = makeSibling(target, "old");
        if (previous.empty() || std::rename(m_outputPath.c_str(), previous.c_str())) {
            int number = errno;
            discard(staging);
            if (!previous.empty())
                discard(previous);
            return fail("cannot replace " + m_outputPath + ": " + systemError(number));
        }
    }
    if (std::rename(staging.c_str(), m_outputPath.c_str())) {
        int number = errno;
        if (!previous.empty())
            std::rename(previous.c_str(), m_outputPath.c_str());
        discard(staging);
        return fail("cannot move the library into " + m_outputPath + ": " + systemError(number));
    }
    if (!previous.empty())
        discard(previous);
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
