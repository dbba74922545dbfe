/*
 * Keeps an image layer for each margin note and places the layers in one pass over all notes.
 * Adding goes through the dynamic dispatcher to the built-in body, which builds the layer, stores
 * it under its note and runs the layout; removing drops the entry and runs the same layout. Layout
 * and hit testing share the layers' frames: a place is tried with marginNoteAtPoint, so layers
 * already placed block those that follow. Highlighting swaps a layer's contents and leaves its
 * place alone.
 */
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"

#include "platform/graphics/ImageContext.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

constexpr double marginInset = 10;
constexpr double collisionStep = 28;
constexpr double hitWidth = 120;
constexpr double hitHeight = 44;

// The transaction confines the disabled actions to this one change. A null image empties the
// layer.
void setContents(pf::Layer& layer, const std::shared_ptr<pf::Image>& image)
{
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    layer.setContents(image ? image->bitmap() : nullptr);
    pf::Transaction::commit();
}

} // namespace

std::shared_ptr<pf::Image> KRMarginNotesController::p_imageForMarginNote(const KRMarginNote& note)
{
    return note.theme() ? note.theme()->marginNoteImage() : nullptr;
}

std::shared_ptr<pf::Image> KRMarginNotesController::p_highlightedImageForMarginNote(const KRMarginNote& note)
{
    auto image = p_imageForMarginNote(note);
    if (!image || !pf::ImageContext::begin(image->size(), false, 0))
        return nullptr;
    pf::GraphicsContext& context = *pf::ImageContext::current();
    image->drawAtPoint({ 0, 0 });
    // Source-atop keeps the alpha already drawn, so the clear surround of the marker stays clear.
    // An opaque grey of 0.5 becomes 0.5 x 0.7 = 0.35.
    context.setBlendMode(pf::BlendMode::SourceAtop);
    context.setFillColor(pf::Color::grey(0, 0.3));
    context.fillRect(pf::Rect(pf::Point(), image->size()));
    auto darkened = pf::ImageContext::image();
    pf::ImageContext::end();
    return darkened;
}

void KRMarginNotesController::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<KRMarginNotesController>(
            className_, "", [](pf::ClassBuilder<KRMarginNotesController>& builder) {
                builder.method(
                    "addMarginNote:", "v@:@", [](KRMarginNotesController& controller, const pf::Arguments& a) {
                        controller.builtInAddMarginNote(a.empty() ? nullptr : a[0].objectAs<KRMarginNote>());
                        return pf::Value();
                    });
            });
    });
}

KRMarginNotesController::KRMarginNotesController()
{
    registerClass();
}

void KRMarginNotesController::addMarginNote(const NoteRef& note)
{
    // The registered entry and this lambda both end in builtInAddMarginNote.
    pf::dispatchMethod(*this, "addMarginNote:", { pf::Value(note) }, [&] {
        builtInAddMarginNote(note);
        return pf::Value();
    });
}

void KRMarginNotesController::builtInAddMarginNote(const NoteRef& note)
{
    auto layer = pf::Layer::create();
    auto image = p_imageForMarginNote(*note);
    layer->setContents(image ? image->bitmap() : nullptr);
    layer->setBounds(pf::Rect(pf::Point(), image ? image->size() : pf::Size()));
    // Stored before the layout, which walks this map. Adding a note again replaces its layer and
    // moves it to the end.
    m_marginNoteLayers.setObject(layer, note);
    p_updateLayerLayout();
}

void KRMarginNotesController::removeMarginNote(const NoteRef& note)
{
    m_marginNoteLayers.removeObjectForKey(note);
    p_updateLayerLayout();
}

void KRMarginNotesController::highlightLayerOfNote(const NoteRef& note)
{
    if (auto layer = m_marginNoteLayers.objectForKey(note.get()))
        setContents(*layer, p_highlightedImageForMarginNote(*note));
}

void KRMarginNotesController::unhighlightLayerOfNote(const NoteRef& note)
{
    if (auto layer = m_marginNoteLayers.objectForKey(note.get()))
        setContents(*layer, p_imageForMarginNote(*note));
}

KRMarginNotesController::NoteRef KRMarginNotesController::marginNoteAtPoint(pf::Point point) const
{
    NoteRef nearest;
    double best = std::numeric_limits<double>::max();
    for (const auto& [note, layer] : m_marginNoteLayers.entries()) {
        pf::Rect frame = layer->frame();
        pf::Point centre(frame.midX(), frame.midY());
        pf::Rect box(centre.x - hitWidth / 2, centre.y - hitHeight / 2, hitWidth, hitHeight);
        if (!box.contains(point))
            continue;
        // The squared distance gives the same order as the distance. On a tie the strict
        // comparison keeps the note added first.
        double dx = centre.x - point.x, dy = centre.y - point.y;
        double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = note;
        }
    }
    return nearest;
}

void KRMarginNotesController::p_updateLayerLayout()
{
    auto entries = m_marginNoteLayers.entries();
    // Parked off the page, so that no marker collides with its own old place.
    for (const auto& entry : entries)
        entry.second->setPosition({ -100, -100 });
    auto uuidOf = [](const KRMarginNote& note) {
        return note.annotation() ? note.annotation()->annotationUuid() : pf::String();
    };
    // Equal heights are ordered by annotation UUID and then, as the sort is stable, by the order
    // of adding, so ties do not swap places between layouts.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        if (a.first->yStart() != b.first->yStart())
            return a.first->yStart() < b.first->yStart();
        return uuidOf(*a.first) < uuidOf(*b.first);
    });
    for (const auto& [note, layer] : entries) {
        auto image = p_imageForMarginNote(*note);
        pf::Size size = image ? image->size() : pf::Size();
        bool left = note->side() == 0;
        // The position is the marker's centre. With an owner 600 wide at x = 0 and a 20-point
        // image, the left centre is 10 + 10 = 20 and the right one 590 - 10 = 580.
        double marginX = left ? marginInset : ownerSize().width - marginInset;
        pf::Point position(marginX + m_ownerFrame.origin.x + note->xOffset() + (left ? size.width : -size.width) / 2,
            note->yStart() + m_ownerFrame.origin.y + size.height / 2);
        // The bottom right corner is what gets tested. For two 20 x 20 notes at yStart 100 on the
        // left, the first is centred at y = 110 with a box from 88 to 132; the second's corner at
        // 120 is inside it, steps to 148 and is clear, leaving its centre at 138.
        pf::Point test(position.x + size.width / 2, position.y + size.height / 2);
        while (marginNoteAtPoint(test)) {
            position.y += collisionStep;
            test.y += collisionStep;
        }
        layer->setPosition(position);
    }
}
