#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <cstdint>

// Packs a file or folder into a ZIP archive and unpacks one. Every operation blocks its caller until the copy ends
// and answers whether it succeeded: a failure of any one file makes the whole copy fail, and what was written before
// it is left as it is. Operations of the whole process run one at a time.
//
// Extraction writes only inside the destination: entries with absolute paths or ".." components, and links whose
// target is absolute, leaves the destination or passes through another link of the archive, fail the copy.
// Extended attributes and resource data have no place in this file system's ZIP files and are not carried.
//
// Extraction also refuses an archive that expands to more than maximumExpandedSize in all, or to more than the
// destination's file system has free when it starts, counting what is really written rather than what the archive
// declares. A refused extraction removes every file, link and folder it made, and answers NO with an error in
// pf::FileManager::errorDomain(): EFBIG past the maximum, ENOSPC past the free space.
class GVCompressedArchive {
public:
    // Far above any real book.
    static constexpr uint64_t maximumExpandedSize = 512ull << 20;
    // An option of runCopierWithOptions: a number of bytes that lowers the maximum for one extraction.
    static constexpr const char* maximumExpandedSizeOption = "maximumExpandedSize";

    static bool extractZipArchiveFromSource(
        const pf::URL& source, const pf::URL& destination, pf::ErrorRef* error = nullptr);
    // The archive holds the source itself under its own name.
    static bool createZipArchiveFromSource(const pf::URL& source, const pf::URL& destination);
    // The archive holds the folder's contents directly.
    static bool createZipArchiveExcludingParentFromSource(const pf::URL& source, const pf::URL& destination);

    // The common body: options "extractPKZip" or "createPKZip", with "keepParent"; "copyExtendedAttributes" and
    // "copyResources" are accepted and have no effect.
    static bool runCopierWithOptions(const pf::Dictionary& options, const pf::URL& source, const pf::URL& destination,
        pf::ErrorRef* error = nullptr);
};
