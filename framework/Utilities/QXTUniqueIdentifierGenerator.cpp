/*
 * Derives a book's identifier according to its kind. A single file is hashed whole, while a
 * package gives its own identifier if that qualifies and otherwise the hash of its package
 * document. The methods keep no state.
 */
#include "framework/Utilities/QXTUniqueIdentifierGenerator.h"

#include "framework/Utilities/QXTEpubUtility.h"
#include "framework/Utilities/QXTStreamingHash.h"
#include "platform/log/Log.h"

pf::String QXTUniqueIdentifierGenerator::md5FromPath(const pf::String& path)
{
    if (path.isEmpty())
        return pf::String();
    pf::ErrorRef error;
    auto digest = QXTStreamingHashStringWithFilePathSync(path, QXTStreamingHashTypeMD5, &error);
    if (digest.isNull())
        pf::Log().log("Error hashing file: %@ -- %@", path, error ? error->description() : pf::String("(null)"));
    return digest;
}

pf::String QXTUniqueIdentifierGenerator::uniqueIdFromPdfPath(const pf::String& path)
{
    return md5FromPath(path);
}

pf::String QXTUniqueIdentifierGenerator::uniqueIdFromEpubPath(const pf::String& path)
{
    auto identifier = QXTEpubUtility::uniqueIdentifierFromPath(path);
    if (!identifier.isNull())
        return identifier;
    // This fallback also covers a package without a usable document: the path is then null, and so
    // is the answer.
    return md5FromPath(QXTEpubUtility::opfPathFromEpubPath(path));
}

pf::String QXTUniqueIdentifierGenerator::uniqueIdFromTrelmPath(const pf::String& path)
{
    return uniqueIdFromEpubPath(path);
}
