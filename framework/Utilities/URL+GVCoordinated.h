#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/fs/FileCoordinator.h"

#include <cstdint>
#include <functional>

// Reads and writes of a file through the platform's file coordination. Both block the calling thread for the
// coordination and are meant for background threads (a read from the main thread is logged). Before release 5.0 the
// accessor is called directly with the URL.
namespace URL_GVCoordinated {

using Accessor = std::function<void(const pf::URL&)>;

// False, with the coordination's error, when the accessor could not be given the file.
bool coordinateReadingItemAtURL(const pf::URL&, uint64_t options, pf::ErrorRef* error, const Accessor&);
bool coordinateWritingItemAtURL(const pf::URL&, uint64_t options, pf::ErrorRef* error, const Accessor&);

} // namespace URL_GVCoordinated
