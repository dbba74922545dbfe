#include "platform/graphics/ImageManifest.h"

#include "platform/foundation/JSONReader.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/GraphicsLog.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextDrawing.h"

#include <cmath>
#include <mutex>

namespace pf {

namespace {

    // Guards the path and the cache below. manifest() does not lock by itself, so its callers hold
    // this for as long as they use the dictionary it returns by reference.
    std::mutex manifestLock;
    String manifestPath; // null: the main bundle's
    String loadedPath;
    bool loaded = false;
    Dictionary images;

    const Dictionary& manifest()
    {
        String path = manifestPath;
        if (path.isNull()) {
            auto bundle = Bundle::mainBundle();
            path = bundle ? bundle->pathForResource("images", "json") : String();
        }
        if (!loaded || path != loadedPath) {
            // Set before the read, so a missing or unreadable file counts as loaded: it is logged
            // once and leaves an empty dictionary, not tried again on each lookup.
            loaded = true;
            loadedPath = path;
            images = Dictionary();
            if (!path.isNull()) {
                ErrorRef error;
                Value value = JSONReader::readFile(path, &error);
                if (error)
                    graphicsLog().error("The image manifest %@ cannot be read: %@", path, error->description());
                images = value.dictionaryValue()["images"].dictionaryValue();
            }
        }
        return images;
    }

    // FNV-1a over the name's UTF-8, so a name keeps its colour on every machine.
    uint32_t nameHash(const String& name)
    {
        // The product wraps modulo 2^32, as unsigned arithmetic does. The name "a" gives
        // 0xE40C292C.
        uint32_t hash = 2166136261u;
        for (unsigned char c : name.utf8()) {
            hash ^= c;
            hash *= 16777619u;
        }
        return hash;
    }

} // namespace

void ImageManifest::setPath(const String& path)
{
    std::lock_guard guard(manifestLock);
    manifestPath = path;
    // Forces a fresh read at the next lookup even when the path is the same as before, so a
    // changed file is picked up.
    loaded = false;
}

std::optional<ImageManifest::Entry> ImageManifest::entry(const String& name)
{
    std::lock_guard guard(manifestLock);
    const Value* value = manifest().get(name);
    if (!value || !value->isDictionary())
        return std::nullopt;
    const Dictionary& d = value->dictionaryValue();
    Entry entry;
    entry.size = { d["width"].doubleValue(), d["height"].doubleValue() };
    entry.scale = d["scale"].doubleValue(1);
    const Array& caps = d["caps"].arrayValue();
    // A caps list of another length is ignored as a whole and the entry keeps its default caps.
    if (caps.size() == 4)
        entry.caps = { caps[0].doubleValue(), caps[1].doubleValue(), caps[2].doubleValue(), caps[3].doubleValue() };
    entry.kind = d["kind"].isString() ? d["kind"].stringValue() : String("plain");
    if (d["arrow"].isString())
        entry.arrow = d["arrow"].stringValue();
    // Written as negated comparisons so that NaN is refused along with zero and negative values;
    // placeholder() divides by the scale.
    if (!(entry.size.width > 0) || !(entry.size.height > 0) || !(entry.scale > 0))
        return std::nullopt;
    return entry;
}

std::shared_ptr<Image> ImageManifest::placeholder(const String& name)
{
    // entry() has released the lock by the time it returns a copy, so the drawing below runs
    // without it.
    auto found = entry(name);
    if (!found)
        return nullptr;
    const Entry& e = *found;
    uint32_t hash = nameHash(name);
    // Pastel: each channel in the upper third, from a different byte of the hash.
    double r = 0.67 + (hash & 0xFF) / 765.0, g = 0.67 + ((hash >> 8) & 0xFF) / 765.0,
           b = 0.67 + ((hash >> 16) & 0xFF) / 765.0;
    // For the name "a" the low byte is 0x2C, or 44, so red is 0.67 + 44 / 765, about 0.73. The
    // border is the same hue at 60 percent.
    Color fill = Color::rgb(r, g, b);
    Color border = Color::rgb(r * 0.6, g * 0.6, b * 0.6);

    // On failure nothing was pushed, so this leaves without end(), which would close an outer
    // context.
    if (!ImageContext::begin(e.size, false, e.scale))
        return nullptr;
    GraphicsContext* context = ImageContext::current();
    Rect bounds(0, 0, e.size.width, e.size.height);
    // One device pixel in points: 0.5 at scale 2.
    double hairline = 1 / e.scale;
    context->setFillColor(fill);
    if (e.kind == String("alpha-mask")) {
        // The corner radius is a quarter of the shorter side, at most 6: a 40 by 16 image gets 4.
        context->addPath(Path::roundedRect(bounds, std::fmin(6, std::fmin(e.size.width, e.size.height) / 4)));
        context->fillPath();
    } else if (e.kind == String("glyph")) {
        context->fillEllipseInRect(bounds.insetBy(hairline, hairline));
    } else if (e.kind == String("popover-template") && !e.arrow.isNull()) {
        // The framework's layout: an 18-point arrow 37 points wide, 10 points in from the left (up and down) or
        // 25 points down the right edge (side).
        constexpr double arrowHeight = 18, arrowBase = 37;
        if (e.arrow == String("side")) {
            context->fillRect(Rect(0, 0, e.size.width - arrowHeight, e.size.height));
            double edge = e.size.width - arrowHeight;
            context->moveTo(edge, 25);
            context->addLineTo(e.size.width, 25 + arrowBase / 2);
            context->addLineTo(edge, 25 + arrowBase);
        } else {
            // Any arrow text other than "side" and "up" is drawn pointing down. For "up" the base
            // lies at y 18 and the tip at (28.5, 0).
            bool up = e.arrow == String("up");
            double base = up ? arrowHeight : e.size.height - arrowHeight;
            context->fillRect(Rect(0, up ? arrowHeight : 0, e.size.width, e.size.height - arrowHeight));
            context->moveTo(10, base);
            context->addLineTo(10 + arrowBase / 2, up ? 0 : e.size.height);
            context->addLineTo(10 + arrowBase, base);
        }
        context->closePath();
        context->fillPath();
    } else if (e.kind == String("popover-template")) {
        // A plain body with a 37-point arrow standing on the top edge, a 10-point plain edge around it.
        double arrowHeight = std::fmin(10.0, e.size.height / 3);
        context->fillRect(Rect(0, arrowHeight, e.size.width, e.size.height - arrowHeight));
        // An image narrower than 37 points gets an arrow as wide as itself: at width 30 it runs
        // from 0 to 30.
        double mid = e.size.width / 2, half = std::fmin(37.0, e.size.width) / 2;
        context->moveTo(mid - half, arrowHeight);
        context->addLineTo(mid, 0);
        context->addLineTo(mid + half, arrowHeight);
        context->closePath();
        context->fillPath();
    } else {
        context->fillRect(bounds);
        if (e.kind == String("tile")) {
            context->setFillColor(border.withAlpha(0.25));
            // Alternate rows start 8 points further in, which makes a checkerboard: row 0 has
            // squares at x 0, 16, 32 and the row at y 8 has them at 8, 24, 40.
            for (double y = 0; y < e.size.height; y += 8)
                for (double x = std::fmod(std::floor(y / 8), 2) * 8; x < e.size.width; x += 16)
                    context->fillRect(Rect(x, y, 8, 8));
        }
    }
    context->setStrokeColor(border);
    context->setLineWidth(hairline);
    // A stroke straddles its path, so half a line of inset keeps it within the image: at scale 2
    // the path is 0.25 in and the line covers 0 to 0.5. Other kinds get no outline.
    if (e.kind == String("plain") || e.kind == String("tile"))
        context->strokeRect(bounds.insetBy(hairline / 2, hairline / 2));
    // Hairlines along the caps, so that slicing shows in rendered files.
    std::vector<Point> lines;
    if (e.caps.left > 0)
        lines.insert(lines.end(), { { e.caps.left, 0 }, { e.caps.left, e.size.height } });
    if (e.caps.right > 0)
        lines.insert(
            lines.end(), { { e.size.width - e.caps.right, 0 }, { e.size.width - e.caps.right, e.size.height } });
    if (e.caps.top > 0)
        lines.insert(lines.end(), { { 0, e.caps.top }, { e.size.width, e.caps.top } });
    if (e.caps.bottom > 0)
        lines.insert(
            lines.end(), { { 0, e.size.height - e.caps.bottom }, { e.size.width, e.size.height - e.caps.bottom } });
    if (!lines.empty()) {
        context->setStrokeColor(border.withAlpha(0.7));
        context->strokeLineSegments(lines);
    }
    // The text shrinks with the image: a height of 20 gives size 8, and from 25 up it stays at 10.
    Font font = Font::systemFont(std::fmin(10, e.size.height * 0.4));
    String label = name.deletingPathExtension();
    Size textSize = TextDrawing::sizeWithFont(label, font);
    // A label that does not fit, with 4 points to spare across, is left out, not clipped.
    if (textSize.width <= e.size.width - 4 && textSize.height <= e.size.height)
        TextDrawing::drawAtPoint(*context, label,
            { (e.size.width - textSize.width) / 2, (e.size.height - textSize.height) / 2 }, font, border);
    // The snapshot has to be taken while the context is still open, and end() runs before the null
    // check so that both ways out leave the stack balanced.
    auto image = ImageContext::image();
    ImageContext::end();
    if (!image)
        return nullptr;
    return e.caps == EdgeInsets() ? image : image->resizable(e.caps);
}

} // namespace pf
