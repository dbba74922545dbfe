/*
 * Shows a picture, given as an image or as encoded data, with an optional thin outline and a
 * fading mirror image below it. Both forms of setValue store what they were given and end in show,
 * which updates the image view, then the outline, then the reflection. The image view and the
 * mirror are made on first use. The outline and the mirror are placed by the picture's
 * proportions, since aspect fit leaves bands above and below a wide picture.
 */
#include "framework/Views/GVImageControl.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Gradient.h"

const std::shared_ptr<pf::ImageView>& GVImageControl::view()
{
    if (!m_view) {
        m_view = std::make_shared<pf::ImageView>(pf::Rect());
        m_view->setBackgroundColor(pf::Color::clear());
        m_view->setContentMode(pf::ViewContentMode::ScaleAspectFit);
        m_view->setOpaque(true);
        auto& mirror = reflection();
        m_view->addSubview(mirror);
        mirror->setAlpha(0.14);
    }
    return m_view;
}

const std::shared_ptr<pf::ImageView>& GVImageControl::reflection()
{
    if (!m_reflection) {
        m_reflection = std::make_shared<pf::ImageView>(pf::Rect());
        m_reflection->setImage(image());
        m_reflection->setOpaque(false);
    }
    return m_reflection;
}

void GVImageControl::show(const std::shared_ptr<pf::Image>& picture)
{
    if (m_view)
        m_view->setImage(picture);
    updateStroke();
    updateReflection();
}

void GVImageControl::setValue(std::shared_ptr<pf::Image> picture)
{
    auto* held = std::get_if<std::shared_ptr<pf::Image>>(&m_value);
    // Images are compared by pointer, so an equal picture in another object is still shown. Null
    // is ignored and leaves the current picture.
    if (!picture || (held && *held == picture))
        return;
    m_value = picture;
    show(picture);
}

void GVImageControl::setValue(const pf::Value& value)
{
    if (!value.isData())
        return;
    const pf::Data& data = value.dataValue();
    if (auto* held = std::get_if<pf::Data>(&m_value); held && *held == data)
        return;
    auto picture = pf::Image::fromData(data);
    // The data is stored only once it has decoded, so unreadable bytes leave both the value and
    // the picture as they were.
    if (!picture)
        return;
    m_value = data;
    show(picture);
}

void GVImageControl::setShowsReflection(bool shows)
{
    m_showsReflection = shows;
    if (shows) {
        view()->addSubview(reflection());
        m_reflection->setHidden(false);
    } else if (m_reflection) {
        // Hidden rather than removed, so the mirror can be shown again as it is.
        m_reflection->setHidden(true);
    }
}

void GVImageControl::updateReflection()
{
    if (!m_view)
        return;
    auto& mirror = reflection();
    mirror->setImage(reflectedImageRepresentationWithHeight(100));
    pf::Rect frame = m_view->frame();
    double y = frame.height();
    if (auto picture = image()) {
        pf::Size size = picture->size();
        // Puts the mirror at a wide picture's lower edge: a 400 by 200 picture in a 200 by 200
        // frame fills y 50 to 150, and 200 × 1.5 × 0.5 is 150.
        if (size.width > size.height)
            y = frame.height() * (size.height / size.width + 1) * 0.5;
    }
    mirror->setFrame(pf::Rect(0, y, frame.width(), 100));
    mirror->setNeedsDisplay();
}

// Draws the lowest h points of the picture into a strip at one pixel per point, then masks it with
// a fade. A null result leaves the mirror without an image.
std::shared_ptr<pf::Image> GVImageControl::reflectedImageRepresentationWithHeight(double h)
{
    if (!m_view)
        return nullptr;
    pf::Rect area = m_view->bounds();
    int64_t width = pf::clampToPixels(area.width());
    int64_t height = pf::clampToPixels(h);
    auto strip = pf::BitmapContext::create(width, height, pf::BitmapContext::Layout::AlphaLast);
    if (!strip)
        return nullptr;
    double bottom = area.height();
    double top = bottom - h;
    if (auto picture = image()) {
        pf::Size size = picture->size();
        if (size.width > size.height) {
            double fitted = area.width() * size.height / size.width;
            // Moves up past the empty band under a wide picture: with a side of 200, a fitted
            // height of 100 and h 100, top is 200 − 100 − 50 = 50, so the strip covers 50 to 150.
            top = bottom - h - (bottom - fitted) * 0.5;
        }
    }
    // Not flipped: the strip lands upside down, which is the mirror.
    auto& g = strip->context();
    g.translate(0, -top);
    g.concatCTM(m_view->layer().transformToSuperlayer().affine().inverted());
    m_view->layer().renderInContext(g);

    // One pixel of width is enough because the fade changes only from row to row.
    auto mask = pf::BitmapContext::create(1, height, pf::BitmapContext::Layout::Grey8);
    if (!mask)
        return nullptr;
    // Black (showing) at the row next to the picture, white (hiding) at the far end and past it.
    pf::Gradient fade({ pf::Color::white(), pf::Color::black() });
    mask->context().drawLinearGradient(fade, { 0, 0 }, { 0, double(height) },
        pf::GradientDrawsBeforeStartLocation | pf::GradientDrawsAfterEndLocation);
    auto mirrored = strip->makeImage();
    auto masked = mirrored ? mirrored->withMask(*mask->makeImage()) : nullptr;
    return masked ? pf::Image::create(masked, 1) : nullptr;
}

void GVImageControl::updateStroke()
{
    auto picture = image();
    if (!picture || !m_view)
        return;
    auto lines = { &m_leftStroke, &m_rightStroke, &m_topStroke, &m_bottomStroke };
    pf::Size size = picture->size();
    // A picture with a side of zero has no outline to draw.
    if (!m_showStroke || !(size.width > 0 && size.height > 0)) {
        // The lines stay in their members after removal, so the loop further down can add them
        // again.
        for (auto* line : lines) {
            if (*line)
                (*line)->removeFromSuperview();
        }
        return;
    }
    pf::Size frame = m_view->frame().size;
    // The drawn picture's height, width, left inset and top inset. For a 400 by 200 picture in a
    // 200 by 200 frame they are 100, 200, 0 and 50.
    double b, c, m, l;
    if (size.width > size.height) {
        b = frame.height * size.height / size.width;
        c = frame.width;
        m = 0;
        l = (frame.height - b) * 0.5;
    } else {
        c = frame.width * size.width / size.height;
        b = frame.height;
        m = (frame.width - c) * 0.5;
        l = 0;
    }
    for (auto* line : lines) {
        if (!*line) {
            *line = pf::View::create(pf::Rect());
            (*line)->setBackgroundColor(pf::Color::grey(1, 0.15));
        }
        m_view->addSubview(*line);
    }
    // The side lines stop one point short, where the bottom line runs: in that example they span y
    // 50 to 149 and the bottom line sits at 149.
    m_leftStroke->setFrame(pf::Rect(m, l, 1, b - 1));
    m_rightStroke->setFrame(pf::Rect(m + c - 1, l, 1, b - 1));
    m_topStroke->setFrame(pf::Rect(m, l, c, 1));
    m_bottomStroke->setFrame(pf::Rect(m, l + b - 1, c, 1));
}
