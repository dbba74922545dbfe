#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>

namespace pf {

// A controller that shows content in a popover. Only the private background style exists so far: 0 the default
// look, 1 clear, 2 cream.
class PopoverController : public Object {
public:
    static std::shared_ptr<PopoverController> create() { return std::make_shared<PopoverController>(); }

    int64_t popoverBackgroundStyle() const { return m_backgroundStyle; }
    // The private setter.
    void _setPopoverBackgroundStyle(int64_t style) { m_backgroundStyle = style; }

    String className() const override { return "PopoverController"; }

private:
    int64_t m_backgroundStyle { 0 };
};

} // namespace pf
