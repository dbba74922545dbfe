// Feeds arbitrary bytes to the persistence layer as a store file: adding the store, reading metadata, fetching,
// counting, following relationships and saving must fail cleanly, never crash.
#include "platform/foundation/Exception.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace pf;

// Each input becomes the contents of a new store file, which exercise() opens through a
// coordinator and a context built on a small two-entity model. A file that is refused ends the run
// early. An accepted one is counted, fetched as objects and as dictionaries, walked along its
// relationships, and finally written to by saving one new object. Results and errors go unchecked,
// because any answer is acceptable as long as nothing crashes and no exception escapes.
static ManagedObjectModelRef fuzzModel()
{
    auto model = ManagedObjectModel::create();
    auto& show = model->addEntity("Show");
    show.addAttribute("uuid", AttributeType::String).setIndexed(true);
    show.addAttribute("title", AttributeType::String);
    show.addAttribute("sortOrder", AttributeType::Integer64);
    show.addRelationship("episodes", "Episode", "show", true, true);
    auto& episode = model->addEntity("Episode");
    episode.addAttribute("pubDate", AttributeType::Date);
    episode.addAttribute("level", AttributeType::Integer16);
    episode.addAttribute("artwork", AttributeType::Binary);
    episode.addAttribute("info", AttributeType::Transformable);
    episode.addAttribute("played", AttributeType::Boolean);
    episode.addRelationship("show", "Show", "episodes");
    return model;
}

static const std::filesystem::path& fuzzFolder()
{
    static const std::filesystem::path folder = [] {
        // The process id keeps fuzzing processes that run side by side from overwriting each
        // other's store.
        auto path = std::filesystem::temp_directory_path() / ("store-file-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    // Registered once the folder exists, so the clean-up runs before the path is destroyed.
    static const bool cleanUp = std::atexit([] {
        // With an error code, a failed removal cannot throw out of the exit handler, which would
        // terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }) == 0;
    (void)cleanUp;
    return folder;
}

static void exercise(const URL& url)
{
    auto model = fuzzModel();
    // Runs before the store is added, so that files refused below still reach the metadata reader.
    PersistentStoreCoordinator::metadataForPersistentStoreOfType(SQLiteStoreType, url, {});
    auto coordinator = PersistentStoreCoordinator::create(model);
    ErrorRef error;
    if (!coordinator->addPersistentStore(SQLiteStoreType, String(), url, {}, &error))
        return;
    auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    for (const char* entity : { "Show", "Episode" }) {
        FetchRequest request(entity);
        request.setReturnsObjectsAsFaults(false);
        // Each entity is sorted by an attribute it has. Wrapping the name in std::string compares
        // characters, not pointers.
        request.setSortDescriptors({ SortDescriptor(entity == std::string("Show") ? "title" : "pubDate") });
        context->countForFetchRequest(request, &error);
        auto results = context->executeFetchRequest(request, &error);
        // A failed fetch gives up on this entity only; damage to Show still leaves Episode to be
        // tried.
        if (!results)
            continue;
        for (auto& value : *results) {
            auto object = value.objectAs<ManagedObject>();
            try {
                // Faults of missing rows raise; that is a clean failure.
                for (auto& relationship : object->entity().relationships())
                    object->valueForKey(relationship->name());
                object->changedValues();
            } catch (const Exception&) {
            }
        }
        request.setResultType(FetchRequestResultType::Dictionary);
        context->executeFetchRequest(request, &error);
    }
    try {
        auto show = context->insertNewObjectForEntityForName("Show");
        show->setString("title", "fuzz");
        context->save(&error);
    } catch (const Exception&) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto path = fuzzFolder() / "store.sqlite";
    // SQLite keeps its journals beside the database under these suffixes. One left by an earlier
    // input could be applied to this one, and a crash would then not reproduce from its input
    // alone.
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        std::filesystem::remove(path.string() + suffix);
    {
        // The inner scope closes the stream, so all bytes are in the file before the store is
        // opened.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    exercise(URL::fileURL(String(path.string())));
    return 0;
}
