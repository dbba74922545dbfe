#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

// One item's views, for a host that animates the item into or out of the collection. Main thread only.
class GVCollectionChangeParameters : public pf::Object {
public:
    static std::shared_ptr<GVCollectionChangeParameters> create()
    {
        return std::make_shared<GVCollectionChangeParameters>();
    }

    const std::shared_ptr<pf::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<pf::Image> image) { m_image = std::move(image); }
    const std::shared_ptr<pf::View>& primaryView() const { return m_primaryView; }
    void setPrimaryView(std::shared_ptr<pf::View> view) { m_primaryView = std::move(view); }
    const std::vector<std::shared_ptr<pf::View>>& secondaryViews() const { return m_secondaryViews; }
    void setSecondaryViews(std::vector<std::shared_ptr<pf::View>> views) { m_secondaryViews = std::move(views); }
    const std::optional<pf::IndexPath>& indexPath() const { return m_indexPath; }
    void setIndexPath(std::optional<pf::IndexPath> path) { m_indexPath = std::move(path); }

    // Made on the first request that finds an image, and kept (a later image change does not reach it); null
    // while there is no image.
    std::shared_ptr<pf::ImageView> imageView();

    // The class, the address, the image, the primary view's frame and the index path.
    pf::String description() const override;
    pf::String className() const override { return "GVCollectionChangeParameters"; }

private:
    std::shared_ptr<pf::Image> m_image;
    std::shared_ptr<pf::View> m_primaryView;
    std::vector<std::shared_ptr<pf::View>> m_secondaryViews;
    std::optional<pf::IndexPath> m_indexPath;
    std::shared_ptr<pf::ImageView> m_imageView;
};
