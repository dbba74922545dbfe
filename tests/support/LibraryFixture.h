#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/ManagedObjectModel.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace testsupport {

// Lays out the podcast app as the library finds it, under the container root of pf::Applications: the installed
// app (data container and bundle, with the model resource), its shared group container, the library database
// "Documents/MTLibrary.sqlite" made with a model, and the shared preference suite with the data version and the
// corrupt marker. Each part can be left out to make the cases the library must refuse.
struct LibraryFixture {
    bool installApp { true };
    bool bundleCarriesModel { true };
    bool sharedContainer { true };
    bool database { true };
    std::optional<int64_t> dataVersion { 31 };
    bool markedCorrupt { false };
    // The database's model; null means the library's own.
    pf::ManagedObjectModelRef model {};
    // Runs on a context of the new database before it is saved and closed.
    std::function<void(pf::ManagedObjectContext&)> populate {};

    void build() const;

    static pf::String documentsPath();
    static pf::String databasePath();
    // Writes the data version and corrupt marker into the shared suite as the app would.
    static void writePreferences(std::optional<int64_t> dataVersion, bool markedCorrupt);
};

// Small builders of library objects for tests; they set only what a test asks for.
pf::ManagedObjectRef insertPodcast(pf::ManagedObjectContext&, const pf::String& uuid, const pf::String& title);
pf::ManagedObjectRef insertEpisode(
    pf::ManagedObjectContext&, const pf::ManagedObjectRef& podcast, const pf::String& uuid, const pf::String& title);

} // namespace testsupport
