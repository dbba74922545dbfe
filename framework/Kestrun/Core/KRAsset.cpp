/*
 * Describes an asset as text: the base description, then type, id and URL.
 */
#include "framework/Kestrun/Core/KRAsset.h"

#include "platform/foundation/Format.h"

pf::String KRAsset::description() const
{
    return pf::format(
        "%@, assetType=%@, assetID=%@, url=%@", pf::Object::description(), m_assetType, m_assetID, m_url.description());
}
