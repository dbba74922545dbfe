#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pf {

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
    FileType type { FileType::Other };
    uint64_t size { 0 };
    Date modificationDate;
    Date creationDate; // the status-change time where the file system keeps no birth time
    uint32_t permissions { 0 }; // the mode's permission bits
    bool isDirectory() const { return type == FileType::Directory; }
};

// File-system operations on paths. Failures answer false / nothing and, when the caller gives a slot, an error in
// FileManager::errorDomain whose code is the errno value and whose user info holds "Path" (and "DestinationPath").
class FileManager {
public:
    static FileManager& defaultManager();
    static const String& errorDomain(); // "FileErrorDomain"

    bool fileExists(const String& path) const;
    bool fileExists(const String& path, bool& isDirectory) const;
    bool isDirectory(const String& path) const;

    // Attributes of the item itself (a symbolic link is not followed).
    std::optional<FileAttributes> attributesOfItem(const String& path, ErrorRef* error = nullptr) const;
    bool setModificationDate(const String& path, const Date&, ErrorRef* error = nullptr);

    bool createDirectory(const String& path, bool withIntermediates, ErrorRef* error = nullptr);
    // Creates or replaces a file with the contents (atomically); false when it cannot be written.
    bool createFile(const String& path, const Data& contents = Data(), ErrorRef* error = nullptr);

    // Moving onto an existing item fails (EEXIST), as copying does.
    bool moveItem(const String& from, const String& to, ErrorRef* error = nullptr);
    // Copies files and folders recursively; symbolic links are copied as links.
    bool copyItem(const String& from, const String& to, ErrorRef* error = nullptr);
    // Removes a file, a link or a whole folder tree.
    bool removeItem(const String& path, ErrorRef* error = nullptr);

    // Entry names (no "." or ".."), sorted by code unit order so listings are deterministic.
    std::optional<std::vector<String>> contentsOfDirectory(const String& path, ErrorRef* error = nullptr) const;
    // Every entry below the folder, at any depth, as paths relative to it ("a", "a/b"), sorted. Symbolic links are
    // listed but never followed; a subfolder that cannot be read is skipped.
    std::optional<std::vector<String>> subpathsOfDirectory(const String& path, ErrorRef* error = nullptr) const;

    // The absolute path with ".", "..", repeated separators and every symbolic link resolved; null when a part of
    // it does not exist.
    String canonicalPath(const String& path, ErrorRef* error = nullptr) const;

    // Whole files. Reading answers null Data on failure (an empty file gives empty, non-null Data); only a regular
    // file of at most maximumContentsLength bytes is read (EISDIR for a folder, EINVAL for a FIFO, a device or any
    // other file that is not regular, EFBIG for a longer one).
    static constexpr uint64_t maximumContentsLength = uint64_t(1) << 30;
    Data contentsOfFile(const String& path, ErrorRef* error = nullptr) const;
    // Atomic writes go to a temporary file in the same folder and are renamed over the target.
    bool writeFile(const String& path, const Data& contents, bool atomically = true, ErrorRef* error = nullptr);

    String currentDirectoryPath() const;

    // Whether the process may write the item at the path, or, when nothing is there, create it in its folder.
    bool isWritableFileAtPath(const String& path) const;
    // Figures of the file system that holds the path: "FileSystemSize", "FileSystemFreeSize" (bytes),
    // "FileSystemNodes", "FileSystemFreeNodes".
    std::optional<Dictionary> attributesOfFileSystemForPath(const String& path, ErrorRef* error = nullptr) const;
};

} // namespace pf
