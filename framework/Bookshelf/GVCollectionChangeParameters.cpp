/*
 * Makes an image view on demand from the stored image and formats the parameters as one line of
 * text.
 */
#include "framework/Bookshelf/GVCollectionChangeParameters.h"

#include "platform/foundation/Format.h"

std::shared_ptr<pf::ImageView> GVCollectionChangeParameters::imageView()
{
    // An image set after an early call still gets its view, since a call without an image stores
    // nothing.
    if (!m_imageView && m_image)
        m_imageView = std::make_shared<pf::ImageView>(m_image);
    return m_imageView;
}

pf::String GVCollectionChangeParameters::description() const
{
    // Without a primary view the rect prints as zeros, just like an empty frame at the origin.
    pf::Rect frame = m_primaryView ? m_primaryView->frame() : pf::Rect();
    pf::String image = m_image ? pf::format("<Image: %p; %0.1fx%0.1f>", static_cast<const void*>(m_image.get()),
                           m_image->size().width, m_image->size().height)
                               : pf::String("(null)");
    pf::String path = m_indexPath ? m_indexPath->description() : pf::String("(null)");
    return pf::format("<%@: %p> {_image:[%@]; _rect:[origin:[%0.1f,%0.1f], size:[%0.1f,%0.1f]]; _indexPath:[%@]}",
        className(), static_cast<const void*>(this), image, frame.origin.x, frame.origin.y, frame.size.width,
        frame.size.height, path);
}
