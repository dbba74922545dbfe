#pragma once

namespace pf {

// An object whose content can be thrown away while the object itself stays: caches ask it to discard instead of
// dropping it, and keep it when its content is still in use.
class DiscardableContent {
public:
    virtual ~DiscardableContent() = default;
    // Marks the content in use; false when it was already discarded.
    virtual bool beginContentAccess() = 0;
    virtual void endContentAccess() = 0;
    // Discards the content unless it is in use.
    virtual void discardContentIfPossible() = 0;
    virtual bool isContentDiscarded() const = 0;
};

} // namespace pf
