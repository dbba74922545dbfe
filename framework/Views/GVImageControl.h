#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <variant>

// An image holder (not itself a view): an aspect-fit image view with a dimmed, mirrored reflection under the fitted
// picture and optional one-point frame lines around it. The views are made on first request; the reflection view
// is never removed, only hidden. Main thread only.
class GVImageControl : public pf::Object {
public:
    // The picture: clear, aspect fit, opaque, with the reflection as its subview at alpha 0.14.
    const std::shared_ptr<pf::ImageView>& view();
    const std::shared_ptr<pf::ImageView>& reflection();
    std::shared_ptr<pf::Image> image() const { return m_view ? m_view->image() : nullptr; }

    // An image, or data decoding to one. The value already held, anything else and undecodable data change
    // nothing; otherwise the image shows and the frame lines and the reflection follow it.
    void setValue(std::shared_ptr<pf::Image>);
    void setValue(const pf::Value&);
    const std::variant<std::monostate, std::shared_ptr<pf::Image>, pf::Data>& value() const { return m_value; }

    bool showsReflection() const { return m_showsReflection; }
    void setShowsReflection(bool);
    bool showStroke() const { return m_showStroke; }
    // Taken up at the next updateStroke.
    void setShowStroke(bool show) { m_showStroke = show; }
    const std::shared_ptr<pf::View>& leftStroke() const { return m_leftStroke; }
    const std::shared_ptr<pf::View>& rightStroke() const { return m_rightStroke; }
    const std::shared_ptr<pf::View>& topStroke() const { return m_topStroke; }
    const std::shared_ptr<pf::View>& bottomStroke() const { return m_bottomStroke; }

    void updateReflection();
    // The lines around the fitted picture, when there is a picture with both sides above zero.
    void updateStroke();
    // The strip of height h ending at the fitted picture's bottom edge, mirrored and fading out; null when no
    // bitmap can be made.
    std::shared_ptr<pf::Image> reflectedImageRepresentationWithHeight(double h);

    pf::String className() const override { return "GVImageControl"; }

private:
    void show(const std::shared_ptr<pf::Image>&);

    std::shared_ptr<pf::ImageView> m_view;
    std::shared_ptr<pf::ImageView> m_reflection;
    std::shared_ptr<pf::View> m_leftStroke;
    std::shared_ptr<pf::View> m_rightStroke;
    std::shared_ptr<pf::View> m_topStroke;
    std::shared_ptr<pf::View> m_bottomStroke;
    bool m_showsReflection { false };
    bool m_showStroke { false };
    std::variant<std::monostate, std::shared_ptr<pf::Image>, pf::Data> m_value;
};
