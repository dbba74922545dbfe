/*
 * Each question fetches the item's values anew by the URL's path and picks one flag. Nothing is
 * kept here between calls, so two answers in a row may describe different moments of a transfer.
 */
#include "framework/Utilities/URL+GVUbiquity.h"
#include "platform/fs/CloudContainer.h"

namespace URL_GVUbiquity {

static pf::UbiquitousItemValues valuesOf(const pf::URL& url)
{
    return pf::CloudContainer::shared().valuesForItem(url.path());
}

bool isUbiquitous(const pf::URL& url)
{
    return valuesOf(url).isUbiquitous;
}

bool hasUnresolvedConflicts(const pf::URL& url)
{
    return valuesOf(url).hasUnresolvedConflicts;
}

bool isDownloaded(const pf::URL& url)
{
    return valuesOf(url).isDownloaded;
}

bool isDownloading(const pf::URL& url)
{
    return valuesOf(url).isDownloading;
}

bool isUploaded(const pf::URL& url)
{
    return valuesOf(url).isUploaded;
}

bool isUploading(const pf::URL& url)
{
    return valuesOf(url).isUploading;
}

} // namespace URL_GVUbiquity
