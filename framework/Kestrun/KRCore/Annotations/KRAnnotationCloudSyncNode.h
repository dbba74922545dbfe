#pragma once

#include "framework/CloudSync/GVCloudSyncNode.h"
#include "platform/foundation/String.h"

extern const char* const KRAnnotationCloudSyndNode_UserAnnotationsPrefix; // "M-06132010-2-"
extern const char* const KRAnnotationCloudSyndNode_GlobalAnnotationsPrefix; // "R-06132010-2-"
extern const char* const KRAnnotationCloudSyncNodeName_Annotations;

// One sync key of an asset's annotations: the user annotations ("M-06132010-2-<asset>") or the global annotation, the
// reading location ("R-06132010-2-<asset>"). Values are written with revision 2 unless the node's wrapper revision
// says otherwise, and read up to revision 4 (the current annotation data version).
class KRAnnotationCloudSyncNode : public GVCloudSyncNode {
public:
    // Null for a key known to be newer on the server.
    static pf::String globalAnnotationsKeyForAssetID(const pf::String& assetID);
    static pf::String userAnnotationsKeyForAssetID(const pf::String& assetID);

    int64_t cloudDataCurrentRevision() const override { return 2; }
    int64_t cloudDataMaxRevision() const override { return 4; }

    bool isGlobalAnnotationsNode() const;
    bool isUserAnnotationsNode() const;
    bool isAnnotationsNode() const { return isGlobalAnnotationsNode() || isUserAnnotationsNode(); }
    // The key without its prefix; null for a key of neither kind.
    pf::String assetID() const;
    pf::String name() const override;

    pf::String className() const override { return "KRAnnotationCloudSyncNode"; }
};
