// The e-book library file and its deletions sidecar are written by another application: any bytes in either must give
// contents or none, never a crash, and the filtered books must be books of the file, each kept or dropped once.
// An input holding the separator "\0SIDECAR\0" carries the library before it and the sidecar after it; without it,
// the whole input is the library and a fixed sidecar names two books.
#include "framework/Database/QXTLibraryPlist.h"
#include "platform/foundation/Exception.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

const pf::String& folder()
{
    static const pf::String* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "library-plist-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new pf::String(pattern);
    }();
    return *path;
}

void readEveryField(const pf::Dictionary& entry)
{
    QXTLibraryPlist::authorFromPlistEntry(entry);
    QXTLibraryPlist::titleFromPlistEntry(entry);
    QXTLibraryPlist::extensionFromPlistEntry(entry);
    QXTLibraryPlist::publicationVersionFromPlistEntry(entry);
    QXTLibraryPlist::languageFromPlistEntry(entry);
    QXTLibraryPlist::uniqueIdFromPlistEntry(entry);
    QXTLibraryPlist::isThinnedAssetFromPlistEntry(entry);
    pf::String storeID = QXTLibraryPlist::storeIdFromPlistEntry(entry);
    if (!storeID.isNull() && storeID.length() < 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view separator("\0SIDECAR\0", 9);
    auto split = input.find(separator);
    std::string_view libraryBytes = input.substr(0, split);

    auto& files = pf::FileManager::defaultManager();
    auto plist = QXTLibraryPlist::initWithDirectory(folder(), "Books.plist");
    files.writeFile(plist->path(), pf::Data(libraryBytes.data(), libraryBytes.size()));
    if (split == std::string_view::npos) {
        pf::PropertyList::writeValueToFile(pf::Dictionary { { "Deletes", pf::Array { "a.epub", "b.epub" } } },
            plist->sidecarPath(), pf::PropertyList::Format::XML);
    } else {
        auto sidecarBytes = input.substr(split + separator.size());
        files.writeFile(plist->sidecarPath(), pf::Data(sidecarBytes.data(), sidecarBytes.size()));
    }

    auto unfiltered = plist->unfilteredContents();
    auto contents = plist->contents();
    if (static_cast<bool>(unfiltered) != static_cast<bool>(contents))
        std::abort();
    if (!contents)
        return 0;
    const pf::Value& before = (*unfiltered)["Books"];
    const pf::Array& after = (*contents)["Books"].arrayValue();
    if (before.isArray()) {
        if (after.size() > before.arrayValue().size())
            std::abort();
        for (const auto& entry : after) {
            if (!before.arrayValue().containsValue(entry))
                std::abort();
        }
    }
    for (const auto& entry : after) {
        if (entry.isDictionary())
            readEveryField(entry.dictionaryValue());
    }
    return 0;
}
