#pragma once

#include "platform/foundation/String.h"

namespace pf {

// What the keyboard types into: the first responder, when it takes text. A return key arrives as "\n".
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const String&) = 0;
    // The character before the caret (or the selection) goes; nothing at the start of an empty selection.
    virtual void deleteBackward() = 0;
};

} // namespace pf
