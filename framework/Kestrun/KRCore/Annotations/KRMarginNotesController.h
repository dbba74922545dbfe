#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRMarginNote.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoCopyDictionary.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <vector>

// One plain layer per margin note, laid out beside the owner's frame: a marker that would land within the hit box of
// one placed earlier (higher) steps down by 28 points until it is clear. The owner adds `layers` to its tree; every
// add or remove lays all notes out again, a change of the owner frame waits for the next one. Main thread only.
class KRMarginNotesController : public pf::Object {
public:
    using NoteRef = std::shared_ptr<KRMarginNote>;
    static constexpr const char* className_ = "KRMarginNotesController";
    // Registers the class with the shared registry, once per process: addMarginNote is a dynamic operation that
    // screen-reader support decorates.
    static void registerClass();
    KRMarginNotesController();
    pf::String className() const override { return "KRMarginNotesController"; }

    const KRNoCopyDictionary<KRMarginNote, pf::Layer>& marginNoteLayers() const { return m_marginNoteLayers; }
    const pf::Rect& ownerFrame() const { return m_ownerFrame; }
    void setOwnerFrame(const pf::Rect& frame) { m_ownerFrame = frame; }
    pf::Size ownerSize() const { return m_ownerFrame.size; }
    // The owner frame becomes (0, 0, width, height).
    void setOwnerSize(pf::Size size) { m_ownerFrame = pf::Rect(0, 0, size.width, size.height); }
    // In the order the notes were added.
    std::vector<std::shared_ptr<pf::Layer>> layers() const { return m_marginNoteLayers.allValues(); }

    void addMarginNote(const NoteRef&);
    void builtInAddMarginNote(const NoteRef&);
    // The note's layer stays in whatever tree the owner put it; the owner takes it out.
    void removeMarginNote(const NoteRef&);
    // The darkened image while the note is pressed, and back; without implicit animations.
    void highlightLayerOfNote(const NoteRef&);
    void unhighlightLayerOfNote(const NoteRef&);
    // The note whose marker centre is nearest the point, among those whose 120 x 44 box around the centre holds it.
    NoteRef marginNoteAtPoint(pf::Point) const;
    bool hasMarginNoteAtPoint(pf::Point point) const { return marginNoteAtPoint(point) != nullptr; }

    static std::shared_ptr<pf::Image> p_imageForMarginNote(const KRMarginNote&);
    // The image with black at 0.3 over its opaque pixels only.
    static std::shared_ptr<pf::Image> p_highlightedImageForMarginNote(const KRMarginNote&);
    void p_updateLayerLayout();

private:
    KRNoCopyDictionary<KRMarginNote, pf::Layer> m_marginNoteLayers;
    pf::Rect m_ownerFrame;
};
