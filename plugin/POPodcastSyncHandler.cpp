/*
 * Hands the snapshot's changes to the assistant one at a time. beginSyncWithAnchor loads the
 * revisions to offer into m_anchorToRevision, getChangeAfterAnchor looks up one of them and names
 * the anchor to ask for next, and syncDidEnd empties the map. The map has no lock of its own, so
 * the calls of a sync must follow one another in that order.
 */
#include "plugin/POPodcastSyncHandler.h"

#include "platform/assistant/AssistantDomainObject.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POConstants.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastModelObject.h"
#include "plugin/POPodcastRevision.h"

#include <algorithm>

PF_REGISTER_CLASS(POPodcastSyncHandler, "")
{
    builder.conformsTo(pf::AssistantSyncHandler::protocolName);
}

namespace {

const pf::Log& syncLog()
{
    POLogInitIfNeeded();
    return POLogContextSync;
}

pf::String anchorOf(uint64_t revisionID)
{
    return pf::format("%lu", revisionID);
}

} // namespace

pf::String POPodcastSyncHandler::validity()
{
    auto validity = PODataSource::sharedInstance()->validity();
    syncLog().info("Data source's validity is %@", pf::Private(validity));
    return validity;
}

void POPodcastSyncHandler::beginSyncWithAnchor(const pf::String& anchor, const pf::String& validity, int64_t,
    const pf::String& key, const pf::AssistantSyncBeginInfoRef& beginInfo)
{
    m_anchorToRevision.removeAll();
    auto dataSource = PODataSource::sharedInstance();
    // A caller that brings an anchor or a validity goes on even when the app is not installed, and
    // so can still receive a reset or deletions.
    if (key != pf::String(syncKey) || (anchor.isNull() && validity.isNull() && !dataSource->isPodcastsInstalled())) {
        syncLog().info("Nil anchor, nil validity, and podcasts isn't installed.  Nothing to sync.");
        return;
    }
    syncLog().info("Begin sync with anchor getting called, anchor is %@, validity is %@, key is %@ and beginInfo is %@",
        anchor, pf::Private(validity), key, beginInfo);

    pf::String from = anchor;
    // The parameter hides the method of the same name, hence the explicit this.
    auto current = this->validity();
    // An anchor counts only within the snapshot its validity names. Anchor 12 from another
    // snapshot says nothing about this one, so the names are reset and the changes read from 0.
    if (validity.isNull() || validity != current) {
        syncLog().info("Podcasts are resetting with validity %@", pf::Private(current));
        if (beginInfo)
            beginInfo->resetWithValidity(current);
        from = "0";
    }

    // A negative anchor names no revision; read as unsigned it would hide every one.
    auto since = std::max<int64_t>(from.longLongValue(), 0);
    // Keys are written in the same decimal form as the anchors that come back, so that a plain
    // lookup finds them.
    for (auto& revision : dataSource->podcastRevisionsSinceAnchor(static_cast<uint64_t>(since)))
        m_anchorToRevision.set(anchorOf(revision->revisionID()), pf::Value(revision));
    syncLog().info("Anchors to revisions are %@",
        pf::Private(pf::Lazy([this]() -> const pf::Dictionary& { return m_anchorToRevision; })));
}

void POPodcastSyncHandler::getChangeAfterAnchor(
    const pf::String& anchor, const pf::AssistantSyncChangeInfoRef& changeInfo)
{
    pf::String current = anchor.isNull() ? pf::String("0") : anchor;
    // Revision 7 is found under anchor 7 and sends the caller on to anchor 8. A missing key takes
    // the other branch.
    if (auto revision = m_anchorToRevision[current].objectAs<POPodcastRevision>()) {
        std::shared_ptr<pf::AssistantDomainObject> object;
        bool isDelete = revision->revisionType() == POPodcastRevisionTypeDeletion;
        if (isDelete)
            object = revision->deletedModelObject()->SAMPCollection();
        else
            object = PODataSource::sharedInstance()->domainObjectWithUUID(revision->objectID());
        if (changeInfo) {
            // The anchor moves on even if the lookup gave no object, so one such entry cannot hold
            // up the sync.
            changeInfo->setPostAnchor(anchorOf(revision->revisionID() + 1));
            changeInfo->setIsDelete(isDelete);
            changeInfo->setObject(object);
        }
    } else {
        auto keys = m_anchorToRevision.keys();
        // The comparison is numeric because as plain text "9" would rank above "10".
        auto highest = std::max_element(keys.begin(), keys.end(),
            [](const pf::String& a, const pf::String& b) { return a.compare(b, pf::Numeric) == pf::OrderedAscending; });
        // With keys 3 and 9, anchor 5 leads to 6 and so on up to 9. At anchor 10 nothing lies
        // ahead and no next anchor is set.
        auto value = current.longLongValue();
        // A gap in the anchors is stepped over without an object.
        if (highest != keys.end() && highest->longLongValue() > value && changeInfo)
            changeInfo->setPostAnchor(pf::format("%lli", value + 1));
    }
    syncLog().info("Get change getting called with anchor %@, changeInfo %@", current, pf::Private(changeInfo));
}

void POPodcastSyncHandler::syncDidEnd()
{
    syncLog().info("syncDidEnd getting called");
    m_anchorToRevision.removeAll();
}
