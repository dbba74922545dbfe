#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

// Directory tests, cloud-item tests and collision-free file names.
namespace FileManager_GVAdditions {

bool isDirectoryPath(const pf::String& path);
// NO before release 5.0; otherwise whether the cloud container counts the item as one of its own.
bool rel0403AwareIsUbiquitousItemAtURL(const pf::URL&);
// The name itself when free, else "<base> <n>.<extension>" for the first free n from 1 ("notes" becomes "notes 1.").
pf::String nonCollidingNameForFileName(const pf::String& fileName, const pf::String& destPath);

} // namespace FileManager_GVAdditions
