/*
 * Joins two property lists: the library's book entries, minus those whose path stands in the
 * sidecar's list of names. readDictionary() does the reading and tells a missing file from an
 * unreadable one, a difference contents() needs before it deletes or shortens the sidecar.
 * addDeletedPaths() and removeDeletedPaths() read the sidecar, change its list, write it back
 * whole and then bump the library's date, so that calculateChecksum() reflects a change the
 * library file itself does not show. The static readers take a single entry and share helpers that
 * turn a value of the wrong kind into null.
 */
#include "framework/Database/QXTLibraryPlist.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVStopWatch.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HexDigit.h"
#include "platform/foundation/Set.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"
#include "platform/text/DateFormatter.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

// A macro rather than a function, so that __LINE__ is the line of the logging call.
#define LIBRARY_LOG(...) GVLogger::sharedLogger()->logFile("QXTLibraryPlist.cpp", __LINE__, __VA_ARGS__)

namespace {

const char* const sidecarName = "Deletes.plist";

[[noreturn]] void assertionFailure(const char* function, int line, const pf::String& message)
{
    pf::Exception::raise(pf::InternalInconsistencyException, message,
        pf::Dictionary {
            { "function", pf::Value(function) },
            { "file", pf::Value("QXTLibraryPlist") },
            { "line", pf::Value(line) },
        });
}

// Needs no check of its own: a missing key or a value of another kind comes out of stringValue()
// as the null String.
pf::String stringFor(const pf::Dictionary& entry, const pf::String& key)
{
    return entry[key].stringValue();
}

// The value is passed on in its stored kind, so a boolean stays a boolean and is not turned into 0
// or 1.
pf::Value numberFor(const pf::Dictionary& entry, const pf::String& key)
{
    const pf::Value& value = entry[key];
    return value.isNumber() ? value : pf::Value();
}

// The decimal text of a number value, as the platform's number objects write it.
pf::String decimalText(const pf::Value& number)
{
    // Signed and unsigned integers have separate cases so that a value above the signed 64-bit
    // range is not written as a negative number.
    switch (number.kind()) {
    case pf::Value::Kind::Bool:
        return number.boolValue() ? "1" : "0";
    case pf::Value::Kind::Int64:
        return pf::String::number(static_cast<long long>(number.int64Value()));
    case pf::Value::Kind::UInt64:
        return pf::String::number(static_cast<unsigned long long>(number.uint64Value()));
    case pf::Value::Kind::Double:
        return pf::String::number(number.doubleValue());
    default:
        return pf::String();
    }
}

// Scans a hexadecimal unsigned number at the start of the text (after blanks, with an optional "0x"). None when there
// are no digits, or when the digits do not fit 64 bits.
std::optional<uint64_t> scanHexadecimal(const pf::String& text)
{
    const auto& units = text.characters();
    size_t position = 0;
    while (position < units.size()
        && (units[position] == u' ' || units[position] == u'\t' || units[position] == u'\n'
            || units[position] == u'\r'))
        ++position;
    // "0x" with nothing after it is skipped as a prefix and leaves no digits, so it gives none,
    // while a lone "0" is read as the digit zero.
    if (position + 1 < units.size() && units[position] == u'0'
        && (units[position + 1] == u'x' || units[position + 1] == u'X'))
        position += 2;
    uint64_t value = 0;
    size_t digits = 0;
    for (; position < units.size() && pf::hexDigitValue(units[position]) >= 0; ++position, ++digits) {
        // Tested before the shift, which would push the top four bits out. Sixteen F digits still
        // fit; a seventeenth finds the value above the bound and gives none. Leading zeros do not
        // count against it.
        if (value > (UINT64_MAX >> 4))
            return std::nullopt;
        // Each digit moves the value up by four bits: "1A" gives 1, then 16 + 10 = 26. The first
        // character that is not a digit ends the scan without an error, so "1A-5" also gives 26.
        value = (value << 4) | static_cast<uint64_t>(pf::hexDigitValue(units[position]));
    }
    // The count, not the value, decides here, since a value of 0 may come from a real "0".
    if (!digits)
        return std::nullopt;
    return value;
}

pf::String atLeastTwoCharacters(const pf::String& text)
{
    return text.length() < 2 ? pf::String() : text;
}

// The "Path" of an entry when it is a dictionary with a string path; else null.
pf::String pathOfEntry(const pf::Value& entry)
{
    return entry.isDictionary() ? entry.dictionaryValue()[QXTLibraryPlist::keyNameForPath()].stringValue()
                                : pf::String();
}

} // namespace

std::shared_ptr<QXTLibraryPlist> QXTLibraryPlist::initWithDirectory(
    const pf::String& directory, const pf::String& fileName)
{
    auto plist = std::make_shared<QXTLibraryPlist>();
    // The library path is fixed here, while sidecarPath() is worked out from the directory at each
    // call. A later setDirectory() therefore moves the sidecar but not the library, and setPath()
    // does the reverse.
    plist->m_path = directory.appendingPathComponent(fileName);
    plist->m_directory = directory;
    return plist;
}

pf::String QXTLibraryPlist::sidecarPath() const
{
    return m_directory.appendingPathComponent(sidecarName);
}

// Drops the unreadable flag, so callers see the same nullopt for a missing and a damaged file.
// contents() calls readDictionary() directly for the library because it has to tell them apart.
std::optional<pf::Dictionary> QXTLibraryPlist::_contents(const pf::String& path) const
{
    return readDictionary(path).contents;
}

QXTLibraryPlist::ReadResult QXTLibraryPlist::readDictionary(const pf::String& path) const
{
    // The open itself tells an unreadable file from a missing one: the attributes of a file without read permission
    // read fine.
    pf::ErrorRef error;
    pf::Data data = pf::FileManager::defaultManager().contentsOfFile(path, &error);
    if (data.isNull()) {
        // Codes are compared with errno values only after the domain is checked, since the same
        // number may mean something else in another domain.
        bool fileError = error && error->domain() == pf::FileManager::errorDomain();
        // Thrown rather than returned, so that contents() is left before it reaches any step that
        // changes the sidecar.
        if (fileError && error->code() == EACCES)
            pf::Exception::raise("FileReadNoPermissionError", pf::format("Permission denied: %@", path));
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist and
        // counts as missing, without a log line.
        if (fileError && (error->code() == ENOENT || error->code() == ENOTDIR))
            return { std::nullopt, false };
        LIBRARY_LOG("Can't read property list %@: %@", path, error ? error->description() : pf::String("unknown"));
        return { std::nullopt, true };
    }
    pf::Value value = pf::PropertyList::valueFromData(data, &error);
    // A list that parses but has, say, an array at its root fails this test too and is reported as
    // unreadable.
    if (value.isDictionary())
        return { value.dictionaryValue(), false };
    LIBRARY_LOG("Can't read property list %@: %@", path, error ? error->description() : pf::String("not a dictionary"));
    return { std::nullopt, true };
}

std::optional<pf::Dictionary> QXTLibraryPlist::unfilteredContents() const
{
    return _contents(m_path);
}

std::optional<pf::Dictionary> QXTLibraryPlist::unfilteredSidecarContents() const
{
    return _contents(sidecarPath());
}

std::optional<pf::Dictionary> QXTLibraryPlist::contents()
{
    auto [library, libraryUnreadable] = readDictionary(m_path);
    // Only a library that is really gone may take the list of deleted books with it.
    if (libraryUnreadable)
        return std::nullopt;
    // A sidecar that is missing or does not parse gives no names, so the books are then answered
    // unfiltered and the sidecar is left as it is.
    auto sidecar = unfilteredSidecarContents();

    std::vector<pf::String> deletes;
    if (sidecar) {
        for (const auto& name : (*sidecar)[keyNameForDeletesArray()].arrayValue()) {
            if (name.isString())
                deletes.push_back(name.stringValue());
        }
    }
    // With no names to hide, the library is answered as stored, its books still in file order.
    if (deletes.empty())
        return library;

    // Points into library, as the entries of sorted do below, so library must not change until the
    // walk is over. The result is built in a copy for that reason.
    const pf::Array* books = nullptr;
    if (library) {
        const pf::Value& value = (*library)[keyNameForBooksArray()];
        if (value.isArray() && !value.arrayValue().empty())
            books = &value.arrayValue();
    }
    // Without any books no name can match, so the whole sidecar is out of date and goes.
    if (!books) {
        pf::FileManager::defaultManager().removeItem(sidecarPath());
        return library;
    }

    // Both lists in one order, so that one walk pairs every entry with the delete that could name it.
    std::vector<std::pair<pf::String, const pf::Value*>> sorted;
    sorted.reserve(books->size());
    for (const auto& entry : *books)
        sorted.emplace_back(pathOfEntry(entry), &entry);
    // Entries without a path come first, and two of them compare as equal, which keeps the
    // ordering valid for the sort. Being stable, it leaves books with equal paths in file order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.first.isNull() || b.first.isNull())
            return a.first.isNull() && !b.first.isNull();
        return a.first.compare(b.first) == pf::OrderedAscending;
    });
    std::sort(deletes.begin(), deletes.end(),
        [](const pf::String& a, const pf::String& b) { return a.compare(b) == pf::OrderedAscending; });

    pf::Array kept;
    std::vector<pf::String> hits;
    size_t cursor = 0;
    for (const auto& [path, entry] : sorted) {
        // An entry without a path cannot be named by a delete, and once the names have run out
        // nothing further can be hidden. Both are kept without moving the cursor.
        if (path.isEmpty() || cursor >= deletes.size()) {
            kept.push_back(*entry);
            continue;
        }
        // Passes names that sort before this path, which no later book can match either. With
        // books a, b, d and deletes b, c, e: a is below b and is kept, b is a hit, and d moves the
        // cursor past b and c to e and is kept.
        while (cursor < deletes.size() && deletes[cursor].compare(path) == pf::OrderedAscending)
            ++cursor;
        if (cursor >= deletes.size() || deletes[cursor].compare(path) == pf::OrderedDescending) {
            kept.push_back(*entry);
            continue;
        }
        // The cursor stays on the matched name, so a second book with the same path is hidden as
        // well.
        hits.push_back(path);
    }

    // Each entry must have gone to exactly one of the two lists, as 2 kept and 1 hit make 3 books
    // in the example above. The check stands before the sidecar is touched, so a miscount cannot
    // cost any names.
    if (kept.size() + hits.size() != books->size()) {
        assertionFailure("QXTLibraryPlist::contents", 216,
            pf::format("Unexpected Counts: Unfiltered: %d; Filter: %d; Filtered: %d; Filter Hit: %d",
                static_cast<int>(books->size()), static_cast<int>(deletes.size()), static_cast<int>(kept.size()),
                static_cast<int>(hits.size())));
    }

    // Copying the library keeps its other top-level keys; only the book list is replaced.
    pf::Dictionary result = *library;
    result.set(keyNameForBooksArray(), std::move(kept));

    // As many hits as names means nothing to prune, and the file is not written. In the example, 1
    // hit against 3 names rewrites the sidecar with b alone.
    if (hits.empty())
        pf::FileManager::defaultManager().removeItem(sidecarPath());
    else if (hits.size() < deletes.size())
        rewriteSidecarWithDeletes(hits);
    return result;
}

pf::String QXTLibraryPlist::calculateChecksum() const
{
    auto attributes = pf::FileManager::defaultManager().attributesOfItem(m_path);
    if (!attributes)
        return pf::String();
    auto formatter = std::make_shared<pf::DateFormatter>();
    // The time stands before the date, so two tokens can be compared for equality but not for
    // order.
    formatter->setDateFormat("~~~~~HH:mm:ss;yyyy-MM-dd");
    return formatter->string(attributes->modificationDate);
}

bool QXTLibraryPlist::bumpModificationDate()
{
    return pf::FileManager::defaultManager().setModificationDate(m_path, pf::Date::now());
}

void QXTLibraryPlist::writeSidecar(const pf::Dictionary& sidecar) const
{
    pf::PropertyList::writeValueToFile(sidecar, sidecarPath(), pf::PropertyList::Format::XML);
}

void QXTLibraryPlist::rewriteSidecarWithDeletes(const std::vector<pf::String>& names)
{
    auto stopwatch = GVStopWatch::stopwatchWithDescription(
        pf::format("QXTLibraryPlist rewriteSidecarWithDeletes: %d", static_cast<int>(names.size())));
    // The sidecar is read again so that keys other than the list survive the rewrite. The
    // modification date is left alone here: when contents() prunes names that match no book, the
    // visible books stay the same.
    pf::Dictionary sidecar = unfilteredSidecarContents().value_or(pf::Dictionary());
    pf::Array list;
    for (const auto& name : names)
        list.push_back(name);
    sidecar.set(keyNameForDeletesArray(), std::move(list));
    writeSidecar(sidecar);
    stopwatch->report();
}

void QXTLibraryPlist::addDeletedPaths(const std::vector<pf::String>& paths)
{
    // An empty request neither writes the sidecar nor changes the checksum.
    if (paths.empty())
        return;
    pf::Dictionary sidecar = unfilteredSidecarContents().value_or(pf::Dictionary());
    pf::Array list = sidecar[keyNameForDeletesArray()].arrayValue();
    for (const auto& path : paths)
        list.push_back(path.lastPathComponent());
    // Each name once; the first place a name had is kept.
    std::unordered_set<pf::Value> seen;
    pf::Array unique;
    for (auto& name : list) {
        // insert() copies the name into the set, so the element itself can still be moved into the
        // new list afterwards.
        if (seen.insert(name).second)
            unique.push_back(std::move(name));
    }
    sidecar.set(keyNameForDeletesArray(), std::move(unique));
    writeSidecar(sidecar);
    // Runs even when all the names were already listed, so the checksum may change without a
    // change in the books.
    bumpModificationDate();
}

void QXTLibraryPlist::removeDeletedPaths(const std::vector<pf::String>& paths)
{
    if (paths.empty())
        return;
    auto sidecar = unfilteredSidecarContents();
    if (!sidecar)
        return;
    const pf::Value& deletes = (*sidecar)[keyNameForDeletesArray()];
    if (!deletes.isArray())
        return;
    pf::Array list = deletes.arrayValue();
    // The count is enough to detect a change, because the loop below only removes elements. Equal
    // elements go together, so a name listed twice disappears entirely.
    size_t before = list.size();
    for (const auto& path : paths) {
        pf::Value name = path.lastPathComponent();
        std::erase(list, name);
    }
    // Nothing matched, so the write and the date change are both skipped and the checksum stays as
    // it was.
    if (list.size() == before)
        return;
    sidecar->set(keyNameForDeletesArray(), std::move(list));
    writeSidecar(*sidecar);
    bumpModificationDate();
}

bool QXTLibraryPlist::isPathInDirectory(const pf::String& path) const
{
    // Compares text without looking at the disk, and only the direct parent counts: with directory
    // "/a", the path "/a/x" is inside and "/a/b/x" is not.
    return path.deletingLastPathComponent() == m_directory;
}

pf::String QXTLibraryPlist::authorFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Artist");
}
pf::String QXTLibraryPlist::sortAuthorFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Sort Artist");
}
pf::String QXTLibraryPlist::titleFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Name");
}
pf::String QXTLibraryPlist::sortTitleFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Sort Name");
}
pf::String QXTLibraryPlist::genreFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Genre");
}
pf::Value QXTLibraryPlist::isExplicitContentFromPlistEntry(const pf::Dictionary& entry)
{
    return numberFor(entry, "isExplicit");
}
pf::Value QXTLibraryPlist::temporaryItemIdentifierFromPlistEntry(const pf::Dictionary& entry)
{
    return entry["Persistent ID"];
}
pf::Value QXTLibraryPlist::persistentIDFromPlistEntry(const pf::Dictionary& entry)
{
    return entry["Persistent ID"];
}
pf::String QXTLibraryPlist::bookEpubIdFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Publisher Unique ID");
}
pf::String QXTLibraryPlist::albumFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Album");
}
pf::Value QXTLibraryPlist::isMelvikUFromPlistEntry(const pf::Dictionary& entry)
{
    return numberFor(entry, "Is Melvik U");
}
pf::String QXTLibraryPlist::feedURLFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Feed URL");
}
pf::String QXTLibraryPlist::mimeTypeFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "MIME Type");
}

pf::String QXTLibraryPlist::extensionFromPlistEntry(const pf::Dictionary& entry)
{
    // The presence of the key decides, not its kind: an "Extension" that holds no string gives
    // null and does not fall back to the path.
    if (entry.contains("Extension"))
        return stringFor(entry, "Extension");
    pf::String extension = stringFor(entry, keyNameForPath()).pathExtension();
    return extension.isEmpty() ? pf::String() : extension;
}

pf::String QXTLibraryPlist::publicationVersionFromPlistEntry(const pf::Dictionary& entry)
{
    const pf::Value& value = entry[keyNameForPublicationVersion()];
    if (value.isString())
        return value.stringValue();
    // Covers lists that store the version as a number: 3 is answered as "3", so callers deal with
    // text only.
    return value.isNumber() ? decimalText(value) : pf::String();
}

pf::String QXTLibraryPlist::humanReadablePublicationVersionFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForHumanReadablePublicationVersion());
}
pf::String QXTLibraryPlist::pageProgressionFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForPageProgression());
}
pf::String QXTLibraryPlist::assetTypeFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForAssetType());
}
pf::Value QXTLibraryPlist::languagesFromPlistEntry(const pf::Dictionary& entry)
{
    // Only the container is checked; the elements may be of any kind, which is why
    // languageFromPlistEntry() tests the first one itself.
    const pf::Value& value = entry[keyNameForLanguages()];
    return value.isArray() ? value : pf::Value();
}
pf::String QXTLibraryPlist::primaryLanguageFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForPrimaryLanguage());
}

pf::String QXTLibraryPlist::languageFromPlistEntry(const pf::Dictionary& entry)
{
    const pf::Array& languages = entry[keyNameForLanguages()].arrayValue();
    // Only the first element is considered. If it is empty or not a string, the later ones are
    // passed over and the primary language decides.
    if (!languages.empty() && languages.front().isString() && !languages.front().stringValue().isEmpty())
        return languages.front().stringValue();
    pf::String primary = primaryLanguageFromPlistEntry(entry);
    if (primary.isNull())
        return pf::String();
    // Built at the first call that gets here and never deleted, so it stays usable while other
    // statics are destroyed at exit.
    static const auto* codes = new std::unordered_map<pf::String, pf::String> {
        { "chinese", "zh" },
        { "turkish", "tr" },
        { "polish", "pl" },
        { "ukrainian", "uk" },
    };
    // The keys are lower case, so the name is lowered before the search: "Turkish" gives "tr", and
    // a name outside the table gives null.
    auto found = codes->find(primary.lowercase());
    return found == codes->end() ? pf::String() : found->second;
}

pf::String QXTLibraryPlist::scrollDirectionFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForScrollDirection());
}
pf::String QXTLibraryPlist::coverWritingModeFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForCoverWritingMode());
}

pf::String QXTLibraryPlist::uniqueIdFromPlistEntry(const pf::Dictionary& entry)
{
    pf::String identifier = stringFor(entry, keyNameForUniqueId());
    // The second key is read only when the first gives null. A one-character "Package Hash"
    // therefore blocks the fallback and is then turned into null by the length check.
    if (identifier.isNull())
        identifier = stringFor(entry, "Pagrin-UniqueId");
    return atLeastTwoCharacters(identifier);
}

pf::String QXTLibraryPlist::folderNameFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, keyNameForPath());
}
pf::Value QXTLibraryPlist::isSampleFromPlistEntry(const pf::Dictionary& entry)
{
    return numberFor(entry, "isSample");
}
pf::String QXTLibraryPlist::coverPathFromPlistEntry(const pf::Dictionary& entry)
{
    return stringFor(entry, "Cover Path");
}

bool QXTLibraryPlist::isThinnedAssetFromPlistEntry(const pf::Dictionary& entry)
{
    pf::String flavor = stringFor(entry, "Flavor");
    return flavor == pf::String("lrpluspub") || flavor == pf::String("lrpub");
}

pf::String QXTLibraryPlist::storeIdFromPlistEntry(const pf::Dictionary& entry)
{
    const pf::Value& itemID = entry["Item ID"];
    // A string here settles the answer alone: if it cannot be scanned, the result is null and the
    // other key is not tried. An "Item ID" of another kind is ignored.
    if (itemID.isString()) {
        auto number = scanHexadecimal(itemID.stringValue());
        if (!number)
            return pf::String();
        // The length is checked on the decimal text, not on the hexadecimal one: "A" becomes "10"
        // and passes, while "9" stays "9" and gives null.
        return atLeastTwoCharacters(pf::String::number(static_cast<unsigned long long>(*number)));
    }
    const pf::Value& storeID = entry[keyNameForStoreId()];
    if (storeID.isString())
        return atLeastTwoCharacters(storeID.stringValue());
    // The same minimum applies to numbers, so 42 gives "42" but 7 gives null, as does a boolean,
    // whose text is a single digit.
    return atLeastTwoCharacters(storeID.isNumber() ? decimalText(storeID) : pf::String());
}
