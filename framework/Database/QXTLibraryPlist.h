#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <vector>

// Reads an e-book library property list ({"Books": [entry, ...], ...}) that another application writes, hiding the
// books whose file names a "Deletes.plist" sidecar in the same folder lists. The library file is never written (only
// its modification date changes, which changes calculateChecksum()); the sidecar is kept in step with the books.
//
// Both files come from outside: a "Books" or "Deletes" that is not an array reads as missing, a delete or "Path" that
// is not a string reads as missing (an entry that is not a dictionary, like one without a path, is kept), and each
// entry reader answers only the kind of value it names.
//
// No locks: one instance is used from one thread at a time. Writes are atomic.
class QXTLibraryPlist : public pf::Object {
public:
    static std::shared_ptr<QXTLibraryPlist> initWithDirectory(const pf::String& directory, const pf::String& fileName);

    const pf::String& path() const { return m_path; }
    void setPath(const pf::String& path) { m_path = path; }
    const pf::String& directory() const { return m_directory; }
    void setDirectory(const pf::String& directory) { m_directory = directory; }
    pf::String sidecarPath() const;

    // The library without its deleted books, in path order, or none when the library file does not read as a
    // dictionary. Also prunes the sidecar to the names that still match a book, or deletes it when none does or when
    // there is no library file; a library file that is there but does not read leaves the sidecar alone.
    // Throws FileReadNoPermissionError when a file cannot be opened for want of permission, before anything is
    // deleted.
    std::optional<pf::Dictionary> contents();
    std::optional<pf::Dictionary> unfilteredContents() const;
    std::optional<pf::Dictionary> unfilteredSidecarContents() const;
    // None for a missing file; a file that is there but does not read as a dictionary is also logged.
    std::optional<pf::Dictionary> _contents(const pf::String& path) const;

    // A token that changes with the library file's modification date (to the second); null without a file.
    pf::String calculateChecksum() const;
    // Sets the library file's modification date to now.
    bool bumpModificationDate();

    // The last path component of each path joins the sidecar, once.
    void addDeletedPaths(const std::vector<pf::String>& paths);
    void removeDeletedPaths(const std::vector<pf::String>& paths);
    void rewriteSidecarWithDeletes(const std::vector<pf::String>& names);
    bool isPathInDirectory(const pf::String& path) const;

    static pf::String keyNameForAuthor() { return "Artist"; }
    static pf::String keyNameForSortAuthor() { return "Sort Artist"; }
    static pf::String keyNameForTitle() { return "Name"; }
    static pf::String keyNameForSortTitle() { return "Sort Name"; }
    static pf::String keyNameForGenre() { return "Genre"; }
    static pf::String keyNameForExplicitContent() { return "isExplicit"; }
    static pf::String keyNameForPath() { return "Path"; }
    static pf::String keyNameForStoreId() { return "s"; }
    static pf::String keyNameForUniqueId() { return "Package Hash"; }
    static pf::String keyNameForAssetType() { return "AssetType"; }
    static pf::String keyNameForSubject() { return "Subject"; }
    static pf::String keyNameForPublicationVersion() { return "Publication Version"; }
    static pf::String keyNameForHumanReadablePublicationVersion() { return "Human Readable Publication Version"; }
    static pf::String keyNameForPageProgression() { return "Page Progression Direction"; }
    static pf::String keyNameForLanguages() { return "languages"; }
    static pf::String keyNameForPrimaryLanguage() { return "primaryLanguage"; }
    static pf::String keyNameForScrollDirection() { return "scroll-axis"; }
    static pf::String keyNameForCoverWritingMode() { return "cover-writing-mode"; }
    static pf::String keyNameForBooksArray() { return "Books"; }
    static pf::String keyNameForDeletesArray() { return "Deletes"; }

    // Entry readers. Text readers answer the null String when the key is missing or holds no string; number readers
    // answer none (Value()) unless the key holds a number or a boolean.
    static pf::String authorFromPlistEntry(const pf::Dictionary&);
    static pf::String sortAuthorFromPlistEntry(const pf::Dictionary&);
    static pf::String titleFromPlistEntry(const pf::Dictionary&);
    static pf::String sortTitleFromPlistEntry(const pf::Dictionary&);
    static pf::String genreFromPlistEntry(const pf::Dictionary&);
    static pf::Value isExplicitContentFromPlistEntry(const pf::Dictionary&);
    // "Persistent ID" has no fixed kind: answered as stored.
    static pf::Value temporaryItemIdentifierFromPlistEntry(const pf::Dictionary&);
    static pf::Value persistentIDFromPlistEntry(const pf::Dictionary&);
    static pf::String bookEpubIdFromPlistEntry(const pf::Dictionary&);
    static pf::String albumFromPlistEntry(const pf::Dictionary&);
    static pf::Value isMelvikUFromPlistEntry(const pf::Dictionary&);
    static pf::String feedURLFromPlistEntry(const pf::Dictionary&);
    static pf::String mimeTypeFromPlistEntry(const pf::Dictionary&);
    // "Extension", else the path extension of "Path"; null when that is empty.
    static pf::String extensionFromPlistEntry(const pf::Dictionary&);
    // A string as stored, a number as its decimal text.
    static pf::String publicationVersionFromPlistEntry(const pf::Dictionary&);
    static pf::String humanReadablePublicationVersionFromPlistEntry(const pf::Dictionary&);
    static pf::String pageProgressionFromPlistEntry(const pf::Dictionary&);
    static pf::String assetTypeFromPlistEntry(const pf::Dictionary&);
    // An array, else none.
    static pf::Value languagesFromPlistEntry(const pf::Dictionary&);
    static pf::String primaryLanguageFromPlistEntry(const pf::Dictionary&);
    // The first of "languages" when it is a non-empty string, else a code for the few "primaryLanguage" names
    // known (chinese, turkish, polish, ukrainian, in any case).
    static pf::String languageFromPlistEntry(const pf::Dictionary&);
    static pf::String scrollDirectionFromPlistEntry(const pf::Dictionary&);
    static pf::String coverWritingModeFromPlistEntry(const pf::Dictionary&);
    // "Package Hash", else "Pagrin-UniqueId"; null when shorter than 2 characters.
    static pf::String uniqueIdFromPlistEntry(const pf::Dictionary&);
    static pf::String folderNameFromPlistEntry(const pf::Dictionary&);
    static pf::Value isSampleFromPlistEntry(const pf::Dictionary&);
    static pf::String coverPathFromPlistEntry(const pf::Dictionary&);
    // "Flavor" is "lrpluspub" or "lrpub".
    static bool isThinnedAssetFromPlistEntry(const pf::Dictionary&);
    // The hexadecimal "Item ID" in decimal (null when it holds no hexadecimal number or one above 64 bits), else
    // "s" (a number in decimal, a string as stored); null when shorter than 2 characters.
    static pf::String storeIdFromPlistEntry(const pf::Dictionary&);

    pf::String className() const override { return "QXTLibraryPlist"; }

private:
    struct ReadResult {
        std::optional<pf::Dictionary> contents;
        bool unreadable; // the file is there, but gave no dictionary
    };
    ReadResult readDictionary(const pf::String& path) const;
    // Writes the sidecar dictionary (errors ignored, as the sidecar is only a cache of the user's deletions).
    void writeSidecar(const pf::Dictionary&) const;

    pf::String m_path;
    pf::String m_directory;
};
