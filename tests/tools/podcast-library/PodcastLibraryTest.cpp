// Runs the built podcast-library tool and reads what it wrote the way the library and the plug-in will: the store
// through the persistence layer with the library's model, the preferences suite, the snapshot property lists.

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/JSONReader.h"
#include "platform/fs/Applications.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "platform/plist/PropertyList.h"
#include "podcasts/Classes/Database/MTCategory.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/MTConstants.h"
#include "tests/support/RunProgram.h"
#include "tools/podcast-library/ContainerWriter.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for the length of one test and removes it with all its contents afterwards,
// also when an assertion ends the test early.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "podcast-library-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so after the call the string itself
        // holds the path of the new folder.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        // The overload that takes an error code is used because a destructor must not throw; a
        // folder that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    // Lists names that start with a dot too, which is how the tests notice staging folders left
    // beside the output. The order is whatever the file system gives, so a whole list is compared
    // only where a single name is expected.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    fs::path m_path;
};

using Run = testsupport::ProgramRun;

// A file that is missing or cannot be opened reads as an empty string rather than an error, so a
// test that depends on the contents has to check for that itself.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs the tool with the arguments; fileSizeLimit > 0 caps the size of every file it writes, and the environment's
// variables are set for it.
Run runTool(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0, const Environment& environment = {})
{
    // Both limits and variables go to the started program through its options, so the test process
    // keeps its own environment and can still write large files.
    testsupport::ProgramOptions options;
    options.environment = environment;
    options.fileSizeLimit = fileSizeLimit;
    return testsupport::runProgram(PODCAST_LIBRARY_TOOL, arguments, options);
}

// A failed parse marks the test as failed but does not stop it; the value is returned as it is,
// and the message shows the reader's error or, without one, the text itself.
pf::Value parseJSON(const std::string& text)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(text, &error);
    EXPECT_TRUE(value.isDictionary()) << (error ? error->description().utf8() : text);
    return value;
}

// The generated container, opened as the library would open it.
class Container {
public:
    // The container root is one setting for the whole process, so the three paths are looked up
    // right after it is set and kept as plain strings. Two of these objects alive at once would
    // overwrite each other's root; the tests make one at a time and let it go before the next.
    explicit Container(const fs::path& root)
    {
        pf::Applications::setContainerRoot(pf::String(root.string()));
        dataContainer = pf::Applications::dataContainerPath(kMTApplicationBundleIdentifier).utf8();
        bundle = pf::Applications::bundlePath(kMTApplicationBundleIdentifier).utf8();
        group = pf::Applications::groupContainerPath(kMTApplicationBundleIdentifier, kMTSharedGroupContainerId).utf8();
    }
    // Puts the root back to an empty string so that the next test does not look up its paths in a
    // folder that has been deleted.
    ~Container() { pf::Applications::setContainerRoot(pf::String()); }

    fs::path databasePath() const { return fs::path(group) / kMTLibraryDocumentsPath / kLibraryDatabaseFilename; }
    fs::path snapshotPath() const { return fs::path(dataContainer) / "Documents/PodcastsDB.plist"; }
    fs::path changesPath() const { return fs::path(dataContainer) / "Documents/PodcastsDiff.plist"; }

    // Opens the store with the library's own model, so a database that does not fit that model
    // fails here. On failure the test is marked as failed and null comes back; callers have to
    // check the context before they use it.
    pf::ManagedObjectContextRef open()
    {
        auto coordinator = pf::PersistentStoreCoordinator::create(MTLibraryModel::create());
        pf::Dictionary options { { pf::SQLitePragmasOption,
            pf::Value(pf::Dictionary { { "journal_mode", pf::Value("WAL") } }) } };
        pf::ErrorRef error;
        auto store = coordinator->addPersistentStore(
            pf::SQLiteStoreType, pf::String(), pf::URL::fileURL(pf::String(databasePath().string())), options, &error);
        EXPECT_TRUE(store) << (error ? error->description().utf8() : std::string());
        if (!store)
            return nullptr;
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    std::string dataContainer;
    std::string bundle;
    std::string group;
};

// Counts in the store without loading objects. Arguments fill the %@ places of the format in
// order, and without a format every row of the entity counts. A failed request fails the test and
// returns NotFound, which no expected count equals.
uint64_t countOf(pf::ManagedObjectContext& context, const char* entity, const char* format = nullptr,
    std::vector<pf::Value> arguments = {})
{
    pf::FetchRequest request(entity);
    if (format)
        request.setPredicate(pf::Predicate::withFormatArguments(format, arguments));
    pf::ErrorRef error;
    uint64_t count = context.countForFetchRequest(request, &error);
    EXPECT_NE(count, pf::ManagedObjectContext::NotFound) << (error ? error->description().utf8() : std::string());
    return count;
}

std::vector<pf::ManagedObjectRef> fetch(pf::ManagedObjectContext& context, const char* entity,
    const char* format = nullptr, std::vector<pf::Value> arguments = {})
{
    pf::FetchRequest request(entity);
    if (format)
        request.setPredicate(pf::Predicate::withFormatArguments(format, arguments));
    // Sorting by uuid gives the same order for the same rows on every call, which the comparison
    // of whole libraries needs. It also means that the entity asked for must have a uuid
    // attribute.
    request.setSortDescriptors({ pf::SortDescriptor("uuid", true) });
    std::vector<pf::ManagedObjectRef> objects;
    // A request without a result gives an empty list and no failure here, so a loop over it would
    // check nothing. Tests that need rows compare a count or a whole map as well.
    if (auto results = context.executeFetchRequest(request)) {
        for (auto& value : *results)
            objects.push_back(value.objectAs<pf::ManagedObject>());
    }
    return objects;
}

// uuid -> title of the entries of one list of the snapshot.
std::map<std::string, std::string> snapshotEntries(const pf::Value& snapshot, size_t list)
{
    std::map<std::string, std::string> entries;
    // The snapshot is an array whose first element is the root; its children are the lists, shows
    // at index 0 and stations at index 1. An index that does not exist throws from at, so the test
    // asserts that there are two children before it calls this.
    auto& root = snapshot.arrayValue().at(0).dictionaryValue();
    for (auto& entry : root["children"].arrayValue().at(list).dictionaryValue()["children"].arrayValue())
        entries[entry.dictionaryValue()["uuid"].stringValue().utf8()]
            = entry.dictionaryValue()["title"].stringValue().utf8();
    return entries;
}

// The framework builds a new fixture for each test, so each one starts with an empty folder of its
// own and leftovers cannot pass from one test to another.
class PodcastLibraryTool : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(PodcastLibraryTool, HelpExplainsEveryOption)
{
    auto run = runTool({ "--help" });
    EXPECT_EQ(run.status, 0);
    // Besides the options, the help has to name two of the files the tool writes, the snapshot and
    // the database.
    for (auto* option : { "--out", "--shows", "--episodes-per-show", "--stations", "--seed", "--data-version",
             "--summary", "PodcastsDB.plist", "MTLibrary.sqlite" })
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_TRUE(run.err.empty());
}

TEST_F(PodcastLibraryTool, BadArgumentsExitWithUsageErrorAndWriteNothing)
{
    auto target = (folder.path() / "library").string();
    // Three ways to go wrong: a value that is not a number, an option that does not exist, and a
    // missing --out. The first two name a valid target, so the empty folder at the end shows that
    // arguments are checked before anything is created.
    for (auto& arguments : std::vector<std::vector<std::string>> {
             { "--out", target, "--shows", "lots" }, { "--out", target, "--frobnicate" }, { "--shows", "3" } }) {
        auto run = runTool(arguments);
        // Status 2 is kept for wrong usage, while a run that starts with good arguments and then
        // fails ends with 1, as the next tests expect. Scripts can tell the two apart by it.
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_NE(run.err.find("podcast-library: "), std::string::npos);
        EXPECT_NE(run.err.find("--help"), std::string::npos);
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(PodcastLibraryTool, FolderThatCannotBeWrittenFailsClearly)
{
    // /proc takes no new folders, not even from the superuser.
    auto run = runTool({ "--out", "/proc/podcast-library-test", "--shows", "2" });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write the library into /proc/podcast-library-test"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("/proc/podcast-library-test"));

    // Three levels are missing here, and the tool has to report that instead of creating them. The
    // empty folder below proves that not even the first level, "no", was made.
    auto missingParent = folder.path() / "no" / "such" / "folder";
    run = runTool({ "--out", missingParent.string() });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(PodcastLibraryTool, FailureHalfwayLeavesNothingBehind)
{
    // A cap on file sizes makes the save of the database fail once the staging folder holds part of the library.
    auto target = folder.path() / "library";
    // 400 shows with 20 episodes each make 8000 episodes, whose database outgrows the cap of 2
    // MiB, or 2097152 bytes. With a much smaller library the save would fit under the cap and the
    // run would succeed.
    auto run = runTool({ "--out", target.string(), "--shows", "400", "--episodes-per-show", "20" }, 2 * 1024 * 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("podcast-library: cannot save the library database"), std::string::npos) << run.err;
    // Neither the target nor a staging folder with a dotted name may remain after the failure.
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(PodcastLibraryTool, ReplacesOnlyItsOwnOutput)
{
    auto target = folder.path() / "library";
    // The first two runs differ only in their seed, so a changed snapshot shows that the second
    // run replaced the library and did not just leave the first one in place.
    ASSERT_EQ(runTool({ "--out", target.string(), "--shows", "2", "--seed", "1" }).status, 0);
    auto firstSnapshot
        = readFile(target / "Applications" / kMTApplicationBundleIdentifier / "Documents/PodcastsDB.plist");
    ASSERT_EQ(runTool({ "--out", target.string(), "--shows", "2", "--seed", "2" }).status, 0);
    EXPECT_NE(readFile(target / "Applications" / kMTApplicationBundleIdentifier / "Documents/PodcastsDB.plist"),
        firstSnapshot);
    // A single entry means that neither the staging folder nor the replaced library stays behind
    // next to the output.
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "library" });

    auto foreign = folder.path() / "notes";
    fs::create_directory(foreign);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool starts.
    std::ofstream(foreign / "keep.txt") << "mine";
    auto run = runTool({ "--out", foreign.string(), "--shows", "2" });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("refusing to replace"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(foreign / "keep.txt"), "mine");
    // Two entries, the library and the notes folder: the refused run has left no staging folder
    // either.
    EXPECT_EQ(folder.entries().size(), 2u);
}

TEST_F(PodcastLibraryTool, KilledWhileReplacingLeavesAWholeLibraryAndTheNextRunTidiesUp)
{
    auto target = folder.path() / "library";
    auto snapshot = target / "Applications" / kMTApplicationBundleIdentifier / "Documents/PodcastsDB.plist";
    ASSERT_EQ(runTool({ "--out", target.string(), "--shows", "2", "--seed", "1" }).status, 0);
    auto first = readFile(snapshot);

    // Killed right after the first rename that touches the output folder.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes ahead of the sanitizer's runtime, which would otherwise stop the
    // program at start because of the order. The two settings are appended after the inherited
    // ones, so they win where both name the same option.
    Environment interrupted { { "LD_PRELOAD", RENAME_INTERRUPTER }, { "RENAME_INTERRUPTER_TARGET", target.string() },
        { "ASAN_OPTIONS",
            std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0:detect_leaks=0" } };
    auto killed = runTool({ "--out", target.string(), "--shows", "2", "--seed", "2" }, 0, interrupted);
    // A process ended by a signal is expected as 128 plus the signal number, here 128 + 9 = 137.
    // Any other status means that the watched rename was never reached, and the checks below would
    // prove nothing.
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(fs::exists(target / ContainerWriter::markerFileName));
    // The kill comes only after the rename has succeeded, so the target already holds the complete
    // library of seed 2. An unreadable snapshot would give an empty string, which also differs
    // from the first one; that is why emptiness is checked separately.
    auto afterKill = readFile(snapshot);
    EXPECT_FALSE(afterKill.empty());
    EXPECT_NE(afterKill, first) << "the new library was not moved into place";
    EXPECT_GT(folder.entries().size(), 1u) << "nothing of the killed run was left to tidy up";

    // The killed process no longer exists, so this run may remove what it left behind and ends
    // with the output as the only entry.
    ASSERT_EQ(runTool({ "--out", target.string(), "--shows", "2", "--seed", "3" }).status, 0);
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "library" });
}

TEST_F(PodcastLibraryTool, RemovesOnlyStagingFoldersWhoseRunIsGone)
{
    // The child exists only to provide a process id that is no longer in use. It leaves through
    // _exit so that it runs none of the exit handlers and flushes none of the buffers it shares
    // with the test process.
    pid_t finished = fork();
    if (finished == 0)
        _exit(0);
    ASSERT_GT(finished, 0);
    // An exited child keeps its process id until its parent has waited for it. Without this call
    // the id would still look taken and the first entry would not count as dead.
    waitpid(finished, nullptr, 0);
    const std::string dead = std::to_string(finished);
    // The test process itself serves as the run still at work, since it is certain to exist while
    // the tool runs.
    const std::string alive = std::to_string(getpid());

    auto keep = folder.path() / "keep";
    fs::create_directory(keep);
    std::ofstream(keep / "file") << "mine";
    struct Entry {
        std::string name;
        enum Kind { Folder, File, Link } kind;
        bool removed;
    };
    // Only the first name is a leftover to remove: output name, tmp, the id of a dead process and
    // six letters or digits. The others miss that in some way: a live process, seven characters at
    // the end, a dot among the six, an x before the id, no id at all, old instead of tmp, or
    // another output name. The last two have a fitting name but are a file and a link, not a
    // folder.
    const Entry entries[] = {
        { ".library.tmp-" + dead + "-Ab12Cd", Entry::Folder, true },
        { ".library.tmp-" + alive + "-Ab12Cd", Entry::Folder, false }, // a run still at work
        { ".library.tmp-" + dead + "-Ab12Cde", Entry::Folder, false },
        { ".library.tmp-" + dead + "-Ab.2Cd", Entry::Folder, false },
        { ".library.tmp-x" + dead + "-Ab12Cd", Entry::Folder, false },
        { ".library.tmp-notes", Entry::Folder, false },
        { ".library.old-" + dead + "-Ab12Cd", Entry::Folder, false },
        { ".other.tmp-" + dead + "-Ab12Cd", Entry::Folder, false },
        { ".library.tmp-" + dead + "-File00", Entry::File, false },
        { ".library.tmp-" + dead + "-Link00", Entry::Link, false },
    };
    for (auto& entry : entries) {
        auto path = folder.path() / entry.name;
        if (entry.kind == Entry::Folder) {
            // The folder gets a file inside, so removing it takes a recursive delete and not just
            // the removal of an empty folder.
            fs::create_directory(path);
            std::ofstream(path / "inside") << "x";
        } else if (entry.kind == Entry::File)
            std::ofstream(path) << "x";
        else
            fs::create_directory_symlink(keep, path);
    }

    ASSERT_EQ(runTool({ "--out", (folder.path() / "library").string(), "--shows", "2" }).status, 0);
    // symlink_status looks at the link itself and not at the folder it points to, so a removed
    // link would be noticed even though keep still exists.
    for (auto& entry : entries)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder.path() / entry.name)), entry.removed) << entry.name;
    // A run that followed the link while tidying up would have emptied this folder.
    EXPECT_EQ(readFile(keep / "file"), "mine");
}

TEST_F(PodcastLibraryTool, WritesAContainerTheLibraryCanOpenWithTheRequestedVariety)
{
    auto root = folder.path() / "library";
    auto run = runTool({ "--out", root.string(), "--shows", "40", "--episodes-per-show", "12", "--stations", "3",
        "--seed", "7", "--summary" });
    ASSERT_EQ(run.status, 0) << run.err;
    auto summary = parseJSON(run.out);
    auto& counts = summary.dictionaryValue()["counts"].dictionaryValue();
    EXPECT_EQ(summary.dictionaryValue()["container"].stringValue().utf8(), root.string());
    // No data version is given on the command line, so 31 is the tool's default. The same number
    // has to stand in the preferences suite, which is read below.
    EXPECT_EQ(summary.dictionaryValue()["dataVersion"].int64Value(), 31);

    Container container(root);
    ASSERT_FALSE(container.dataContainer.empty());
    ASSERT_FALSE(container.group.empty());
    ASSERT_FALSE(container.bundle.empty());
    EXPECT_TRUE(fs::exists(fs::path(container.bundle) / "Resources/MTLibrary.momd"));
    auto suite = pf::UserDefaults::suite(kMTSharedGroupContainerId, pf::String(container.group));
    EXPECT_EQ(suite->integerForKey(kMTLibraryMigrationVersion), 31);
    EXPECT_FALSE(suite->boolForKey(kMTDetectedCorruptDB));

    auto context = container.open();
    ASSERT_TRUE(context);
    auto& db = *context;
    EXPECT_EQ(countOf(db, kMTPodcastEntityName), 40u);
    // 40 shows with 12 episodes each make 480. These exact counts also make sure that the later
    // loops over fetched objects have something to check.
    EXPECT_EQ(countOf(db, kMTEpisodeEntityName), 480u);
    EXPECT_EQ(countOf(db, kMTPlaylistEntityName), 3u);

    // Every kind of show and episode the library has to deal with is there, and the summary counts what the
    // database holds.
    struct Kind {
        const char* count;
        const char* entity;
        const char* predicate;
    };
    const Kind kinds[] = {
        { "serialShows", kMTPodcastEntityName, "showTypeSetting == 2" },
        { "episodicShows", kMTPodcastEntityName, "showTypeSetting == 1" },
        { "hiddenShows", kMTPodcastEntityName, "hidden == YES" },
        { "subscribedShows", kMTPodcastEntityName, "subscribed == YES" },
        { "explicitShows", kMTPodcastEntityName, "(flags & 256) != 0" },
        { "playedEpisodes", kMTEpisodeEntityName, "playState == 0" },
        { "partiallyPlayedEpisodes", kMTEpisodeEntityName, "playState == 1 AND playhead > 0" },
        { "unplayedEpisodes", kMTEpisodeEntityName, "playState == 2" },
        { "explicitEpisodes", kMTEpisodeEntityName, "explicit == YES" },
        { "feedDeletedEpisodes", kMTEpisodeEntityName, "feedDeleted == YES" },
        { "seasonEpisodes", kMTEpisodeEntityName, "seasonNumber > 0" },
        { "trailerEpisodes", kMTEpisodeEntityName, "episodeType == 'trailer'" },
        { "storeShows", kMTPodcastEntityName, "storeCollectionId != 0" },
    };
    // Each row is counted in the database and compared with the summary's number of the same name.
    // The count must also be above zero, or two zeros would agree without showing that the kind
    // exists.
    for (auto& kind : kinds) {
        uint64_t inDatabase = pf::ManagedObjectContext::NotFound;
        // A predicate with & is not sent to the store; the character only selects this branch. The
        // branch reads the podcast flags and tests bit 256 itself, so a new row with another bit
        // or entity needs its own handling here.
        if (std::string(kind.predicate).find('&') != std::string::npos) {
            // Bit tests are checked on the objects.
            inDatabase = 0;
            for (auto& podcast : fetch(db, kind.entity))
                inDatabase += (podcast->integerForKey(kPodcastFlags).value_or(0) & 256) != 0;
        } else {
            inDatabase = countOf(db, kind.entity, kind.predicate);
        }
        EXPECT_GT(inDatabase, 0u) << kind.count;
        EXPECT_EQ(int64_t(inDatabase), counts[kind.count].int64Value()) << kind.count;
    }
    // The setting and the type named by the feed have to agree: the count with both conditions
    // equals the count of serial shows alone. The [c] makes the text comparison ignore case.
    EXPECT_EQ(countOf(db, kMTPodcastEntityName, "showTypeSetting == 2 AND showTypeInFeed ==[c] 'serial'"),
        uint64_t(counts["serialShows"].int64Value()));

    // Each show's episodes are its own, ranked newest first, with at most one marked as the next to play, the one
    // the show points at.
    for (auto& podcast : fetch(db, kMTPodcastEntityName)) {
        auto uuid = podcast->stringForKey(kPodcastUuid);
        auto episodes = podcast->objectsForKey("episodes");
        ASSERT_EQ(episodes.size(), 12u);
        std::set<int64_t> levels;
        std::vector<pf::String> listenNow;
        for (auto& episode : episodes) {
            EXPECT_EQ(episode->stringForKey(kEpisodePodcastUuid), uuid);
            // A missing level is read as -1. It would sort first in the set and break the check
            // that the lowest level is 0, while a repeated level would leave fewer than 12 values.
            levels.insert(episode->integerForKey(kEpisodeLevel).value_or(-1));
            if (episode->boolForKey(kEpisodeListenNowEpisode))
                listenNow.push_back(episode->stringForKey(kEpisodeUuid));
        }
        EXPECT_EQ(levels.size(), 12u);
        EXPECT_EQ(*levels.begin(), 0);
        ASSERT_LE(listenNow.size(), 1u);
        // With nothing marked, the show has to point at no episode; with one marked, at exactly
        // that one.
        EXPECT_EQ(podcast->stringForKey(kPodcastNextEpisodeUuid), listenNow.empty() ? pf::String() : listenNow[0]);
        EXPECT_GE(countOf(db, kMTPodcastCategoryEntityName, "podcastUuid == %@", { pf::Value(uuid) }), 1u);
    }

    // Stations list shows with their settings and some of their episodes, in order.
    for (auto& station : fetch(db, kMTPlaylistEntityName)) {
        auto podcasts = station->objectsForKey(kPlaylistPodcasts);
        auto settings = station->objectsForKey(kPlaylistSettings);
        EXPECT_GE(podcasts.size(), 3u);
        // The sizes must match before the loop, which pairs both lists by position: settings entry
        // i belongs to podcast i.
        ASSERT_EQ(settings.size(), podcasts.size());
        for (size_t i = 0; i < podcasts.size(); ++i)
            EXPECT_EQ(settings[i]->objectForKey(kPlaylistSettingPodcast), podcasts[i]);
        EXPECT_TRUE(station->objectForKey(kPlaylistDefaultSettings));
        auto episodes = station->objectsForKey(kPlaylistEpisodes);
        EXPECT_FALSE(episodes.empty());
        // Collects the uuids of the station's shows, so that each of its episodes can be traced to
        // one of them.
        std::set<pf::String> members;
        for (auto& podcast : podcasts)
            members.insert(podcast->stringForKey(kPodcastUuid));
        for (auto& episode : episodes) {
            EXPECT_TRUE(members.count(episode->stringForKey(kEpisodePodcastUuid)));
            // Play state 0 is the played one, as in the table of kinds above, and a station does
            // not list played episodes.
            EXPECT_NE(episode->integerForKey(kEpisodePlayState), 0);
        }
    }

    // The samples name things that exist.
    auto& samples = summary.dictionaryValue()["samples"].dictionaryValue();
    // An empty list of samples would let the loop pass without a single check. Each sample is
    // looked up by all its values at once, so a right uuid with a wrong title or store id finds no
    // row.
    ASSERT_FALSE(samples["shows"].arrayValue().empty());
    for (auto& show : samples["shows"].arrayValue()) {
        auto& entry = show.dictionaryValue();
        EXPECT_EQ(countOf(db, kMTPodcastEntityName, "uuid == %@ AND title == %@ AND storeCollectionId == %@",
                      { entry["uuid"], entry["title"], entry["storeCollectionId"] }),
            1u);
    }
    ASSERT_FALSE(samples["episodes"].arrayValue().empty());
    for (auto& episode : samples["episodes"].arrayValue()) {
        auto& entry = episode.dictionaryValue();
        EXPECT_EQ(countOf(db, kMTEpisodeEntityName, "uuid == %@ AND podcastUuid == %@ AND storeTrackId == %@",
                      { entry["uuid"], entry["podcastUuid"], entry["storeTrackId"] }),
            1u);
    }
    ASSERT_EQ(samples["stations"].arrayValue().size(), 3u);
    for (auto& station : samples["stations"].arrayValue())
        EXPECT_EQ(countOf(db, kMTPlaylistEntityName, "uuid == %@", { station.dictionaryValue()["uuid"] }), 1u);
}

TEST_F(PodcastLibraryTool, SnapshotListsHoldTheLibrarysShowsAndStations)
{
    auto root = folder.path() / "library";
    // The larger number of shows with few episodes is there for the lists, which hold no episodes;
    // hidden shows have to occur among them for the test to mean anything.
    ASSERT_EQ(runTool({ "--out", root.string(), "--shows", "60", "--episodes-per-show", "2", "--stations", "4",
                          "--seed", "11" })
                  .status,
        0);
    Container container(root);
    pf::ErrorRef error;
    auto snapshot = pf::PropertyList::valueFromFile(pf::String(container.snapshotPath().string()), &error);
    ASSERT_TRUE(snapshot.isArray()) << (error ? error->description().utf8() : std::string());
    auto changes = pf::PropertyList::valueFromFile(pf::String(container.changesPath().string()), &error);
    ASSERT_TRUE(changes.isArray()) << (error ? error->description().utf8() : std::string());
    auto& top = snapshot.arrayValue().at(0).dictionaryValue();
    EXPECT_FALSE(top["uuid"].stringValue().isEmpty());
    ASSERT_EQ(top["children"].arrayValue().size(), 2u);

    auto context = container.open();
    ASSERT_TRUE(context);
    std::map<std::string, std::string> visible;
    std::set<std::string> hidden;
    for (auto& podcast : fetch(*context, kMTPodcastEntityName)) {
        auto uuid = podcast->stringForKey(kPodcastUuid).utf8();
        // Only the hidden flag decides. A show that is not subscribed but also not hidden is
        // expected in the snapshot.
        if (podcast->boolForKey(kPodcastHidden))
            hidden.insert(uuid);
        else
            visible[uuid] = podcast->stringForKey(kPodcastTitle).utf8();
    }
    ASSERT_FALSE(hidden.empty());
    std::map<std::string, std::string> stations;
    for (auto& station : fetch(*context, kMTPlaylistEntityName))
        stations[station->stringForKey(kPlaylistUuid).utf8()] = station->stringForKey(kPlaylistTitle).utf8();
    // Comparing whole maps finds missing entries, surplus ones such as a hidden show, and wrong
    // titles in one step.
    EXPECT_EQ(snapshotEntries(snapshot, 0), visible);
    EXPECT_EQ(snapshotEntries(snapshot, 1), stations);

    // Replaying the change list gives the same shows and stations.
    auto& list = changes.arrayValue();
    ASSERT_FALSE(list.empty());
    EXPECT_FALSE(list[0].dictionaryValue()["uuid"].stringValue().isEmpty());
    // The replay starts from empty sets, so the change list has to hold the full history and not
    // just the latest difference.
    std::set<std::string> shows;
    std::set<std::string> replayedStations;
    for (auto& change : list) {
        auto& entry = change.dictionaryValue();
        // Both kinds have the same layout and share one loop. Inserted entries are dictionaries
        // with a uuid, deleted ones are bare uuids. Within one change the insertions are applied
        // first, so a uuid that is in both lists ends up absent, just like one inserted early and
        // deleted in a later change.
        for (auto& [kind, target] : { std::pair { "podcasts", &shows }, std::pair { "stations", &replayedStations } }) {
            auto& part = entry[kind].dictionaryValue();
            for (auto& inserted : part["inserted"].arrayValue())
                target->insert(inserted.dictionaryValue()["uuid"].stringValue().utf8());
            for (auto& deleted : part["deleted"].arrayValue())
                target->erase(deleted.stringValue().utf8());
        }
    }
    std::set<std::string> visibleUuids;
    for (auto& [uuid, title] : visible)
        visibleUuids.insert(uuid);
    EXPECT_EQ(shows, visibleUuids);
    std::set<std::string> stationUuids;
    for (auto& [uuid, title] : stations)
        stationUuids.insert(uuid);
    EXPECT_EQ(replayedStations, stationUuids);
}

TEST_F(PodcastLibraryTool, SameSeedWritesTheSameLibrary)
{
    // Writes one library and boils it down to a single string, so that two libraries can be
    // compared with one equality. Each call uses its own folder, and the container object resets
    // the shared root when the call returns.
    auto libraryAt = [&](const char* name, const char* seed) {
        auto root = folder.path() / name;
        auto run = runTool({ "--out", root.string(), "--shows", "15", "--episodes-per-show", "6", "--seed", seed,
            "--data-version", "30", "--summary" });
        EXPECT_EQ(run.status, 0) << run.err;
        Container container(root);
        // The summary without the folder it names, the snapshot lists byte for byte, and the database's rows.
        auto summary = parseJSON(run.out);
        // Cuts off everything before the seed key, and with it the container path, which differs
        // between folders a and b even for equal libraries. This relies on the summary printing
        // the container before the seed.
        std::string fingerprint = run.out.substr(run.out.find("\"seed\""));
        fingerprint += readFile(container.snapshotPath()) + readFile(container.changesPath());
        auto context = container.open();
        EXPECT_TRUE(context);
        if (!context)
            return fingerprint;
        // The rows are joined in uuid order, as fetch sorts them. The values are compared instead
        // of the database file, so a different layout of the file on disk does not count as a
        // difference.
        for (auto& podcast : fetch(*context, kMTPodcastEntityName))
            fingerprint += podcast->stringForKey(kPodcastUuid).utf8() + podcast->stringForKey(kPodcastTitle).utf8()
                + podcast->stringForKey(kPodcastAuthor).utf8()
                + std::to_string(podcast->integerForKey(kPodcastFlags).value_or(-1));
        for (auto& episode : fetch(*context, kMTEpisodeEntityName))
            fingerprint += episode->stringForKey(kEpisodeUuid).utf8() + episode->stringForKey(kEpisodeTitle).utf8()
                + std::to_string(episode->integerForKey(kEpisodePlayState).value_or(-1))
                + std::to_string(
                    episode->dateForKey(kEpisodePubDate).value_or(pf::Date()).timeIntervalSinceReferenceDate());
        auto suite = pf::UserDefaults::suite(kMTSharedGroupContainerId, pf::String(container.group));
        EXPECT_EQ(suite->integerForKey(kMTLibraryMigrationVersion), 30);
        return fingerprint;
    };
    auto first = libraryAt("a", "42");
    EXPECT_EQ(libraryAt("b", "42"), first);
    // A different seed must change the result, or the equality above could hold simply because the
    // seed is ignored.
    EXPECT_NE(libraryAt("c", "43"), first);
}

} // namespace
