#pragma once

#include "platform/foundation/String.h"

// A stable identifier of a book file, by kind. md5FromPath() and those built on it block while the file is hashed.
class QXTUniqueIdentifierGenerator {
public:
    // 32 upper-case hexadecimal digits; null for an empty path or a file that cannot be hashed (logged).
    static pf::String md5FromPath(const pf::String& path);
    static pf::String uniqueIdFromPdfPath(const pf::String& path);
    // The package's own identifier when it qualifies, else the MD5 of its package document.
    static pf::String uniqueIdFromEpubPath(const pf::String& path);
    static pf::String uniqueIdFromTrelmPath(const pf::String& path);
};
