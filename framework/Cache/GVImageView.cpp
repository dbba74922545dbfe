/*
 * Paints the held image into the rectangle passed in, or nothing without one.
 */
#include "framework/Cache/GVImageView.h"

GVImageView::GVImageView(const pf::Rect& frame)
    : View(frame)
{
}

GVImageView::~GVImageView()
{
    setImage(nullptr);
}

void GVImageView::drawRect(const pf::Rect& rect)
{
    if (m_image)
        m_image->drawInRect(rect);
}
