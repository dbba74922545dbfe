/*
 * Turns asset IDs into prefixed sync keys and back, and classifies a node by testing its key
 * against the same two prefixes, so a prefix change affects building, recognising and parsing keys
 * together.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationCloudSyncNode.h"

const char* const KRAnnotationCloudSyndNode_UserAnnotationsPrefix = "M-06132010-2-";
const char* const KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix = "R-06132010-2-";
const char* const KRAnnotationCloudSyncNodeName_Annotations = "KRAnnotationCloudSyncNodeName_Annotations";

pf::String KRAnnotationCloudSyncNode::globalAnnotationsKeyForAssetID(const pf::String& assetID)
{
    return keyWithPrefix(KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix, assetID);
}

pf::String KRAnnotationCloudSyncNode::userAnnotationsKeyForAssetID(const pf::String& assetID)
{
    return keyWithPrefix(KRAnnotationCloudSyndNode_UserAnnotationsPrefix, assetID);
}

bool KRAnnotationCloudSyncNode::isGlobalAnnotationsNode() const
{
    return key().hasPrefix(KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix);
}

bool KRAnnotationCloudSyncNode::isUserAnnotationsNode() const
{
    return key().hasPrefix(KRAnnotationCloudSyndNode_UserAnnotationsPrefix);
}

pf::String KRAnnotationCloudSyncNode::assetID() const
{
    // The matching test picks the prefix to strip: "M-06132010-2-abc" fails here, passes the user
    // test and gives "abc".
    if (isGlobalAnnotationsNode())
        return assetIDForKey(key(), KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix);
    if (isUserAnnotationsNode())
        return assetIDForKey(key(), KRAnnotationCloudSyndNode_UserAnnotationsPrefix);
    return pf::String();
}

pf::String KRAnnotationCloudSyncNode::name() const
{
    // Both annotation kinds share one name, so the name can't tell them apart; other keys keep the
    // base class's name.
    return isAnnotationsNode() ? pf::String(KRAnnotationCloudSyncNodeName_Annotations) : GVCloudSyncNode::name();
}
