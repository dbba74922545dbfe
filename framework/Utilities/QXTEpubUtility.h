#pragma once

#include "platform/foundation/String.h"

// Names used to read a book package document.
extern const char* const DC_TERMS_NAMESPACE; // the Dublin Core element set, version 1.1
extern const char* const METADATA_ELEMENT; // "metadata"
extern const char* const UNIQUE_IDENTIFIER_ATTR; // "unique-identifier"
extern const char* const IDENTIFIER_ELEMENT; // "identifier"
extern const char* const CONTRIBUTOR_ELEMENT; // "contributor"
extern const char* const ID_ATTR; // "id"

// Reads an unpacked book package (a folder). Both operations keep no state and may run on any thread; every failure
// answers null.
class QXTEpubUtility {
public:
    // The package document named by the package's container file. A "full-path" that is absolute or climbs out of
    // the package is refused.
    static pf::String opfPathFromEpubPath(const pf::String& path);
    // The package's unique identifier, for a ".pagrin" package always, for an ".epub" package only when its book
    // producer is "Pagrin Author...".
    static pf::String uniqueIdentifierFromPath(const pf::String& path);
};
