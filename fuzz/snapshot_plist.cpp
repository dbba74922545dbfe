// The podcast app writes its library snapshot and change list into its own container; the plug-in reads them as
// they are. Any bytes in either file must leave a data source whose readers answer without a crash, and whose tables
// agree with each other.
//
// Input: the first byte chooses the layout, the rest is file contents.
//   bits 0-1  0: the snapshot file holds the rest, the change list is missing
//             1: the change list holds the rest, the snapshot is missing
//             2, 3: both; the next two bytes (little-endian) are the snapshot's length, the change list follows
//   bit 2     a well-formed library is read first and the input replaces it, so the rebuild runs over tables that
//             already hold objects
//   bits 3-7  the anchor and result limit given to the readers
#include "platform/assistant/AssistantDomainObject.h"
#include "platform/foundation/Date.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/log/Log.h"
#include "plugin/POConstants.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastCollection.h"
#include "plugin/POPodcastModelObject.h"
#include "plugin/POPodcastRevision.h"
#include "plugin/POPodcastStation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

constexpr const char* snapshotName = "PodcastsDB.plist";
constexpr const char* changesName = "PodcastsDiff.plist";

constexpr std::string_view baselineSnapshot = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict>
<key>uuid</key><string>DB-BASE</string>
<key>children</key><array>
<dict><key>children</key><array>
<dict><key>uuid</key><string>show-1</string><key>title</key><string>Morning News</string></dict>
<dict><key>uuid</key><string>show-2</string><key>title</key><string>Tech Talk</string></dict>
</array></dict>
<dict><key>children</key><array>
<dict><key>uuid</key><string>station-1</string><key>title</key><string>Commute</string></dict>
</array></dict>
</array></dict></array></plist>
)";

constexpr std::string_view baselineChanges = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict>
<key>uuid</key><string>REV-BASE</string>
<key>podcasts</key><dict>
<key>inserted</key><array><dict><key>uuid</key><string>show-1</string></dict></array>
<key>deleted</key><array><string>show-0</string></array>
</dict>
<key>stations</key><dict><key>inserted</key><array><dict><key>uuid</key><string>station-1</string></dict></array></dict>
</dict></array></plist>
)";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "snapshot_plist: %s\n", what);
    std::abort();
}

// The process's container root, with the podcast app installed; removed when the process exits normally.
class Container {
public:
    Container()
    {
        // Every rejected file logs an error; a file sink keeps the run fast and its output readable.
        ::setenv("VOXLET_LOG_FILE", "/dev/null", 0);
        pf::Log::enableLevel(pf::LogLevel::Info, POLoggingSubsystem);

        auto pattern = (std::filesystem::temp_directory_path() / "voxlet-snapshot-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail("mkdtemp failed");
        m_root = pattern;
        pf::String root(m_root);
        pf::Applications::setContainerRoot(root.appendingPathComponent("Containers"));
        pf::StandardFolders::setHome(root.appendingPathComponent("Home"));
        m_documents = pf::Applications::dataContainerLocation(PODCASTS_BUNDLE_ID).appendingPathComponent("Documents");
        if (!pf::FileManager::defaultManager().createDirectory(m_documents, true))
            fail("cannot create the Documents folder");
    }

    ~Container()
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // Each write moves the file's date on, so that a data source that read it before sees a change.
    void write(const char* name, std::string_view bytes)
    {
        auto path = m_documents.appendingPathComponent(name);
        auto& files = pf::FileManager::defaultManager();
        if (!files.writeFile(path, pf::Data::fromBytes(bytes), false))
            fail("cannot write a snapshot file");
        m_stamp += 10;
        if (!files.setModificationDate(path, pf::Date::fromReferenceTime(m_stamp)))
            fail("cannot date a snapshot file");
    }

    void remove(const char* name)
    {
        auto path = m_documents.appendingPathComponent(name);
        auto& files = pf::FileManager::defaultManager();
        if (files.fileExists(path))
            files.removeItem(path);
    }

private:
    std::string m_root;
    pf::String m_documents;
    double m_stamp { 700000000 };
};

Container& container()
{
    static Container instance;
    return instance;
}

void exerciseSearch(PODataSource& dataSource, const pf::String& string, int64_t maxResults)
{
    for (auto& match : dataSource.podcastCollectionsMatchingString(string, maxResults)) {
        if (!match)
            fail("a title search answered a null object");
    }
    for (auto& match : dataSource.podcastStationsMatchingString(string, maxResults)) {
        if (!match)
            fail("a title search answered a null object");
    }
}

template <typename T> void exerciseTable(PODataSource& dataSource, const std::vector<std::shared_ptr<T>>& objects)
{
    constexpr bool isShow = std::is_same_v<T, POPodcastCollection>;
    // Every lookup checks both files' dates; a few objects per table keep the run fast and reach every path.
    for (size_t position = 0; position < std::min<size_t>(objects.size(), 4); ++position) {
        auto& object = objects[position];
        auto uuid = object->uuid();
        std::shared_ptr<POPodcastModelObject> found;
        if constexpr (isShow)
            found = dataSource.podcastCollectionWithUUID(uuid);
        else
            found = dataSource.podcastStationWithUUID(uuid);
        if (found != object)
            fail("an object of the table is not found under its own uuid");
        if (!dataSource.domainObjectWithUUID(uuid))
            fail("an object of the table has no domain object");
        (void)object->SAMPCollection();
        (void)object->description();
    }
}

void exerciseReaders(PODataSource& dataSource, uint8_t parameters)
{
    auto shows = dataSource.podcastCollections();
    auto stations = dataSource.podcastStations();
    exerciseTable(dataSource, shows);
    exerciseTable(dataSource, stations);
    (void)dataSource.domainObjectWithUUID("no-such-uuid");
    (void)dataSource.domainObjectWithUUID(pf::String());

    auto revisions = dataSource.podcastRevisions();
    for (auto& revision : revisions) {
        if (!revision)
            fail("the change list holds a null revision");
        (void)revision->description();
        (void)revision->deletedModelObject();
    }
    if (dataSource.podcastRevisionsSinceAnchor(0).size() != revisions.size())
        fail("the revisions since anchor 0 are not all revisions");
    (void)dataSource.podcastRevisionsSinceAnchor(parameters);
    // Revision ids are positions in the list, so none reaches the largest anchor.
    if (!dataSource.podcastRevisionsSinceAnchor(std::numeric_limits<uint64_t>::max()).empty())
        fail("revisions answered past the last possible anchor");

    int64_t maxResults = static_cast<int64_t>(parameters % 4) - 1;
    pf::String probe("e");
    if (!shows.empty())
        probe = shows.front()->title();
    else if (!stations.empty())
        probe = stations.front()->title();
    exerciseSearch(dataSource, pf::String(), maxResults);
    exerciseSearch(dataSource, probe, maxResults);

    (void)dataSource.validity();
    (void)dataSource.description();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& files = container();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    uint8_t layout = input.empty() ? 0 : static_cast<uint8_t>(input.front());
    if (!input.empty())
        input.remove_prefix(1);

    std::shared_ptr<PODataSource> dataSource;
    if (layout & 4) {
        files.write(snapshotName, baselineSnapshot);
        files.write(changesName, baselineChanges);
        dataSource = PODataSource::create();
        if (dataSource->podcastCollections().size() != 2 || dataSource->podcastRevisions().size() != 3)
            fail("the well-formed library was not read");
    }

    switch (layout & 3) {
    case 0:
        files.write(snapshotName, input);
        files.remove(changesName);
        break;
    case 1:
        files.remove(snapshotName);
        files.write(changesName, input);
        break;
    default: {
        size_t length = 0;
        if (input.size() >= 2) {
            length = static_cast<uint8_t>(input[0]) | static_cast<size_t>(static_cast<uint8_t>(input[1])) << 8;
            input.remove_prefix(2);
        }
        length = std::min(length, input.size());
        files.write(snapshotName, input.substr(0, length));
        files.write(changesName, input.substr(length));
        break;
    }
    }

    // A fresh data source rebuilds in its constructor; one that read the well-formed library rebuilds on first access.
    if (!dataSource)
        dataSource = PODataSource::create();
    exerciseReaders(*dataSource, layout >> 3);
    return 0;
}
