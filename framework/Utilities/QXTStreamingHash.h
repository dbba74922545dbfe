#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <functional>

// The digest kinds.
enum QXTStreamingHashType : int {
    QXTStreamingHashTypeMD5 = 0, // 16 bytes
    QXTStreamingHashTypeSHA1 = 1, // 20 bytes
};

inline constexpr char QXTStreamingHashErrorDomain[] = "QXTStreamingHash";
// The file could not be opened.
inline constexpr int64_t QXTStreamingHashErrorCannotOpen = 1;
// A null path or a kind other than the two above; the completion still runs, with this error.
inline constexpr int64_t QXTStreamingHashErrorInvalidArgument = 2;

using QXTStreamingHashCompletion = std::function<void(const pf::Data& digest, const pf::ErrorRef& error)>;
using QXTStreamingHashStringCompletion = std::function<void(const pf::String& digest, const pf::ErrorRef& error)>;

// Digests a file without loading it whole: it is read in 64 KiB requests, one after the other, and each chunk is fed
// to the digester. The completion runs exactly once, asynchronously, on the completion queue (null: the default
// global queue): the digest and no error, or null data and the error (code 1 of "QXTStreamingHash" with the path
// when the file cannot be opened; a POSIX-domain error when a read or the close fails).
void QXTStreamingHashWithFilePath(
    const pf::String& path, QXTStreamingHashType, std::shared_ptr<pf::dispatch::Queue>, QXTStreamingHashCompletion);
// The same with the digest as upper-case hexadecimal text.
void QXTStreamingHashStringWithFilePath(const pf::String& path, QXTStreamingHashType,
    std::shared_ptr<pf::dispatch::Queue>, QXTStreamingHashStringCompletion);

// Block the calling thread until the digest is done (the work runs on the default global queue, so never call them
// from a block that queue must run for them to finish). Null on error, with the error in *error.
pf::Data QXTStreamingHashWithFilePathSync(const pf::String& path, QXTStreamingHashType, pf::ErrorRef* error = nullptr);
pf::String QXTStreamingHashStringWithFilePathSync(
    const pf::String& path, QXTStreamingHashType, pf::ErrorRef* error = nullptr);
