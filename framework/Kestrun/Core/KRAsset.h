#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"

#include <memory>

// One asset a plug-in can open: its type, its id and where it lies. The accessors are virtual so that a host's own
// asset classes can stand wherever this record does.
class KRAsset : public pf::Object {
public:
    static std::shared_ptr<KRAsset> initWithAssetType(
        const pf::String& assetType, const pf::String& assetID, const pf::URL& url)
    {
        return std::make_shared<KRAsset>(assetType, assetID, url);
    }

    KRAsset(const pf::String& assetType, const pf::String& assetID, const pf::URL& url)
        : m_assetType(assetType)
        , m_assetID(assetID)
        , m_url(url)
    {
    }

    virtual const pf::String& assetType() const { return m_assetType; }
    virtual const pf::String& assetID() const { return m_assetID; }
    virtual const pf::URL& url() const { return m_url; }

    pf::String className() const override { return "KRAsset"; }
    // "<KRAsset: 0x...>, assetType=..., assetID=..., url=..."
    pf::String description() const override;

private:
    pf::String m_assetType;
    pf::String m_assetID;
    pf::URL m_url;
};
