#pragma once

#include "platform/foundation/URL.h"

// The cloud document service's view of a file URL; a URL it does not know answers NO throughout.
namespace URL_GVUbiquity {

bool isUbiquitous(const pf::URL&);
bool hasUnresolvedConflicts(const pf::URL&);
bool isDownloaded(const pf::URL&);
bool isDownloading(const pf::URL&);
bool isUploaded(const pf::URL&);
bool isUploading(const pf::URL&);

} // namespace URL_GVUbiquity
