#include "platform/ui/Button.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextDrawing.h"

#include <cmath>

namespace pf {

namespace {

    template <typename Map> typename Map::mapped_type lookUp(const Map& values, uint64_t state)
    {
        auto exact = values.find(state);
        if (exact != values.end())
            return exact->second;
        auto normal = values.find(ControlStateNormal);
        return normal != values.end() ? normal->second : typename Map::mapped_type {};
    }

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    return std::make_shared<Button>(type);
}

Button::Button(ButtonType type)
    : m_type(type)
    , m_titleFont(Font::systemFont(15))
{
    setOpaque(false);
}

void Button::setTitle(const String& title, uint64_t state)
{
    if (title.isNull())
        m_titles.erase(state);
    else
        m_titles[state] = title;
    setNeedsDisplay();
}

String Button::titleForState(uint64_t state) const
{
    return lookUp(m_titles, state);
}

void Button::setImage(std::shared_ptr<Image> image, uint64_t state)
{
    if (!image)
        m_images.erase(state);
    else
        m_images[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::imageForState(uint64_t state) const
{
    return lookUp(m_images, state);
}

void Button::setTitleFont(const Font& font)
{
    m_titleFont = font;
    setNeedsDisplay();
}

Size Button::titleSize() const
{
    String title = currentTitle();
    return title.isEmpty() ? Size {} : TextDrawing::sizeWithFont(title, m_titleFont);
}

Size Button::sizeThatFits(Size)
{
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size {};
    Size text = titleSize();
    return { std::ceil(imageSize.width + text.width), std::ceil(std::fmax(imageSize.height, text.height)) };
}

void Button::drawRect(const Rect&)
{
    auto* context = GraphicsContext::current();
    if (!context)
        return;
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size {};
    Size text = titleSize();
    Rect area = bounds();
    double x = area.minX() + (area.size.width - imageSize.width - text.width) / 2;
    if (image)
        image->drawInRect(
            Rect(x, area.minY() + (area.size.height - imageSize.height) / 2, imageSize.width, imageSize.height));
    if (text.width > 0) {
        TextDrawing::drawAtPoint(*context, currentTitle(),
            Point { x + imageSize.width, area.minY() + (area.size.height - text.height) / 2 }, m_titleFont,
            Color::white());
    }
}

} // namespace pf
