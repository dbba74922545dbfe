#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A temporary container in which the podcast app is installed and its two snapshot files can be written. Every
// write gives the file a new modification date, so that the data source sees each one as a change.
class SnapshotFixture : public ::testing::Test {
protected:
    struct Entry {
        const char* uuid;
        const char* title;
    };
    struct Change {
        std::vector<const char*> showsInserted;
        std::vector<const char*> showsDeleted;
        std::vector<const char*> stationsInserted;
        std::vector<const char*> stationsDeleted;
        const char* uuid { nullptr };
    };

    void SetUp() override;
    void TearDown() override;

    // The podcast app's data container and its Documents folder.
    void install();

    static pf::Value snapshot(
        const char* databaseUUID, const std::vector<Entry>& shows, const std::vector<Entry>& stations);
    static pf::Value changes(const std::vector<Change>&);

    void writeSnapshot(const pf::Value&);
    void writeChanges(const pf::Value&);
    // Raw bytes, for files that are not property lists.
    void writeFile(const char* name, const std::string& bytes);
    // Rewrites the file but gives it back its previous modification date.
    void writeSnapshotKeepingDate(const pf::Value&);

    static pf::String documentsPath();

private:
    void writeValue(const char* name, const pf::Value&);
    void stamp(const char* name);

    std::unique_ptr<testsupport::TemporaryContainer> m_container;
    double m_stamp { 700000000 };
};
