#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/URL.h"

// Packs a file or folder into a ZIP archive and unpacks one. Every operation blocks its caller until the copy ends
// and answers whether it succeeded: a failure of any one file makes the whole copy fail, and what was written before
// it is left as it is. Operations of the whole process run one at a time.
//
// Extraction writes only inside the destination: entries with absolute paths or ".." components, and links whose
// target is absolute, leaves the destination or passes through another link of the archive, fail the copy.
// Extended attributes and resource data have no place in this file system's ZIP files and are not carried.
class GVCompressedArchive {
public:
    static bool extractZipArchiveFromSource(const pf::URL& source, const pf::URL& destination);
    // The archive holds the source itself under its own name.
    static bool createZipArchiveFromSource(const pf::URL& source, const pf::URL& destination);
    // The archive holds the folder's contents directly.
    static bool createZipArchiveExcludingParentFromSource(const pf::URL& source, const pf::URL& destination);

    // The common body: options "extractPKZip" or "createPKZip", with "keepParent"; "copyExtendedAttributes" and
    // "copyResources" are accepted and have no effect.
    static bool runCopierWithOptions(const pf::Dictionary& options, const pf::URL& source, const pf::URL& destination);
};
