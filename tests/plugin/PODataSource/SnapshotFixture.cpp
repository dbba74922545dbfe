/*
 * Builds property-list values shaped like the podcast app's library snapshot and change history,
 * and writes them into that app's Documents folder inside a temporary container. The static
 * builders touch no disk; the writers save a value or raw bytes and then set the file's
 * modification date from one counter that all files share. SetUp makes the container, and install
 * has to run before the first write, since no writer creates the folder.
 */
#include "tests/plugin/PODataSource/SnapshotFixture.h"

#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/log/Log.h"
#include "platform/plist/PropertyList.h"
#include "plugin/POConstants.h"

void SnapshotFixture::SetUp()
{
    m_container = std::make_unique<testsupport::TemporaryContainer>();
    pf::Log::enableLevel(pf::LogLevel::Info, POLoggingSubsystem);
}

void SnapshotFixture::TearDown()
{
    m_container.reset();
}

void SnapshotFixture::install()
{
    ASSERT_TRUE(pf::FileManager::defaultManager().createDirectory(documentsPath(), true));
}

pf::String SnapshotFixture::documentsPath()
{
    return pf::Applications::dataContainerLocation(PODCASTS_BUNDLE_ID).appendingPathComponent("Documents");
}

// The two inner lists carry no label, so position alone tells them apart: shows first, stations
// second. With "DB", one show a and no stations the result is an array of one root, whose children
// are { children: [a] } and { children: [] }.
pf::Value SnapshotFixture::snapshot(
    const char* databaseUUID, const std::vector<Entry>& shows, const std::vector<Entry>& stations)
{
    auto list = [](const std::vector<Entry>& entries) {
        pf::Array array;
        for (auto& entry : entries)
            array.push_back(pf::Dictionary { { "uuid", entry.uuid }, { "title", entry.title } });
        return pf::Dictionary { { "children", array } };
    };
    pf::Dictionary root { { "children", pf::Array { list(shows), list(stations) } } };
    // Null leaves the key out altogether, whereas an empty string would still be written as a
    // uuid.
    if (databaseUUID)
        root.set("uuid", databaseUUID);
    return pf::Array { root };
}

pf::Value SnapshotFixture::changes(const std::vector<Change>& changes)
{
    // Inserted items are dictionaries with a uuid, deleted ones are bare uuid strings.
    auto part = [](const std::vector<const char*>& inserted, const std::vector<const char*>& deleted) {
        pf::Array insertedArray, deletedArray;
        for (auto* uuid : inserted)
            insertedArray.push_back(pf::Dictionary { { "uuid", uuid } });
        for (auto* uuid : deleted)
            deletedArray.push_back(uuid);
        return pf::Dictionary { { "inserted", insertedArray }, { "deleted", deletedArray } };
    };
    pf::Array array;
    for (auto& change : changes) {
        pf::Dictionary dictionary;
        if (change.uuid)
            dictionary.set("uuid", change.uuid);
        // The key is left out only when both lists are empty. With one list filled, the other is
        // still written, as an empty array.
        if (!change.showsInserted.empty() || !change.showsDeleted.empty())
            dictionary.set("podcasts", part(change.showsInserted, change.showsDeleted));
        if (!change.stationsInserted.empty() || !change.stationsDeleted.empty())
            dictionary.set("stations", part(change.stationsInserted, change.stationsDeleted));
        array.push_back(dictionary);
    }
    return array;
}

void SnapshotFixture::writeValue(const char* name, const pf::Value& value)
{
    pf::ErrorRef error;
    // A failed ASSERT leaves only this function; the calling writer goes on to its next statement.
    ASSERT_TRUE(pf::PropertyList::writeValueToFile(
        value, documentsPath().appendingPathComponent(name), pf::PropertyList::Format::XML, &error))
        << (error ? error->description() : pf::String());
}

void SnapshotFixture::stamp(const char* name)
{
    // Dates step by 10 whichever file is written, so the first write gets 700000010 and the second
    // 700000020. They do not come from the clock, so two writes in quick succession still differ.
    m_stamp += 10;
    ASSERT_TRUE(pf::FileManager::defaultManager().setModificationDate(
        documentsPath().appendingPathComponent(name), pf::Date::fromReferenceTime(m_stamp)));
}

void SnapshotFixture::writeSnapshot(const pf::Value& value)
{
    writeValue("PodcastsDB.plist", value);
    stamp("PodcastsDB.plist");
}

void SnapshotFixture::writeChanges(const pf::Value& value)
{
    writeValue("PodcastsDiff.plist", value);
    stamp("PodcastsDiff.plist");
}

void SnapshotFixture::writeFile(const char* name, const std::string& bytes)
{
    ASSERT_TRUE(pf::FileManager::defaultManager().writeFile(
        documentsPath().appendingPathComponent(name), pf::Data::fromBytes(bytes)));
    stamp(name);
}

void SnapshotFixture::writeSnapshotKeepingDate(const pf::Value& value)
{
    auto path = documentsPath().appendingPathComponent("PodcastsDB.plist");
    // The date has to be read before the write, which would replace it. The counter stays where it
    // is.
    auto before = pf::FileManager::defaultManager().attributesOfItem(path);
    ASSERT_TRUE(before);
    writeValue("PodcastsDB.plist", value);
    ASSERT_TRUE(pf::FileManager::defaultManager().setModificationDate(path, before->modificationDate));
}
