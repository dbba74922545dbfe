/*
 * Builds a box out of layers and turns it with keyframe animations. prepareTransition sets two
 * walls and two faces around a shared axis half a wall's depth behind the front; performTransition
 * gives each piece a turn and a depth move, both reporting to this transition. It uses the walls
 * without a null check, so prepareTransition has to run first. cleanupTransition takes the faces
 * out and drops the pieces.
 */
#include "framework/Transitions/GVStoreFlipTransition.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"

#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

pf::Transform3D turned(const pf::Transform3D& transform, double angle)
{
    return transform.rotated(angle, 0, 1, 0);
}

} // namespace

GVStoreFlipTransition::GVStoreFlipTransition()
    : GVViewControllerTransition(true)
{
    setDuration(1.0);
}

void GVStoreFlipTransition::copyConfigurationTo(GVTransition& copy) const
{
    GVViewControllerTransition::copyConfigurationTo(copy);
    static_cast<GVStoreFlipTransition&>(copy).m_flipSide = m_flipSide;
}

void GVStoreFlipTransition::prepareTransition()
{
    GVViewControllerTransition::prepareTransition();
    auto container = view();
    if (!container)
        return;
    pf::Rect frame = container->frame();
    double width = frame.size.width, height = frame.size.height;
    double spine = static_cast<double>(0.2f) * width;

    std::optional<pf::Color> wood;
    if (auto tile = pf::Image::named("WoodTile~handra.jpg"))
        wood = pf::Color::pattern(tile->bitmap(), tile->scale());
    // Makes a wall standing on edge. Its z anchor lies width / 2 off its plane, so the quarter
    // turn swings it sideways by that much: at a width of 320, +π/2 puts it at x = 0 and -π/2 at x
    // = 320.
    auto panel = [&](double angle) {
        auto side = pf::Layer::create();
        side->setFrame(pf::Rect(0, 0, spine, height));
        side->setBounds(pf::Rect(0, 0, spine, height));
        if (wood)
            side->setBackgroundColor(wood);
        side->setAnchorPoint(pf::Point(0.5, 0.5));
        side->setPosition(pf::Point(width / 2, height / 2));
        side->setTransform(pf::Transform3D::makeRotation(angle, 0, 1, 0));
        side->setZPosition(-spine / 2);
        side->setAnchorPointZ(width / 2);
        return side;
    };
    // The walls turn to face into the box, so they stay double-sided; added before the faces, they are covered
    // wherever a face lies in front of them.
    m_leftSide = panel(pi / 2);
    m_rightSide = panel(-pi / 2);
    container->layer().addSublayer(m_leftSide);
    container->layer().addSublayer(m_rightSide);

    // With snapshots the face itself is turned; otherwise it goes into a clipping holder, so the
    // depth and turn settings land on the holder's layer. A missing face gives null in the first
    // case and an empty holder in the second.
    auto carrier = [&](const std::shared_ptr<pf::View>& face) -> std::shared_ptr<pf::View> {
        if (useSnapshots())
            return face;
        auto holder = pf::View::create(container->bounds());
        holder->setClipsToBounds(true);
        if (face)
            holder->addSubview(face);
        return holder;
    };
    m_fromViewContainer = carrier(fromView());
    m_toViewContainer = carrier(toView());
    if (m_fromViewContainer) {
        // Equal z position and z anchor keep the face in the plane z = 0 while its axis lies at
        // -spine / 2: at a width of 320 the spine is about 64 and the axis at -32.
        m_fromViewContainer->layer().setZPosition(-spine / 2);
        m_fromViewContainer->layer().setAnchorPointZ(-spine / 2);
        m_fromViewContainer->layer().setDoubleSided(false);
        container->addSubview(m_fromViewContainer);
    }
    if (m_toViewContainer) {
        m_toViewContainer->layer().setZPosition(-spine / 2);
        m_toViewContainer->layer().setAnchorPointZ(-spine / 2);
        // Half a turn about the same axis puts this face at z = -64 for that width, its back to
        // the viewer until the box has turned past edge-on.
        m_toViewContainer->layer().setTransform(pf::Transform3D::makeRotation(-pi, 0, 1, 0));
        m_toViewContainer->layer().setDoubleSided(false);
        container->addSubview(m_toViewContainer);
    }
    pf::Transform3D perspective;
    // A viewing distance of 850 units: a point at z = -160 is drawn at 850 / 1010, about 0.84 of
    // its size.
    perspective.m34 = -1.0 / 850;
    container->layer().setSublayerTransform(perspective);
}

void GVStoreFlipTransition::performTransition()
{
    auto container = view();
    if (!container)
        return;
    double angle = m_flipSide == 1 ? pi : -pi;
    double depth = -static_cast<double>(0.4f) * container->bounds().size.width;
    std::vector<pf::Layer*> layers;
    for (const auto& carrier : { m_fromViewContainer, m_toViewContainer }) {
        if (carrier)
            layers.push_back(&carrier->layer());
    }
    for (const auto& side : { m_leftSide, m_rightSide })
        layers.push_back(side.get());
    for (auto* layer : layers)
        rotateLayer(*layer, angle);
    for (auto* layer : layers)
        translateLayer(*layer, depth);
}

void GVStoreFlipTransition::rotateLayer(pf::Layer& layer, double angle)
{
    pf::Transform3D start = layer.transform();
    pf::Transform3D end = turned(start, angle);
    // The end value is set on the layer itself, so it stays once the animation is removed. The
    // half-way value settles the direction: +π and -π end in the same orientation, and only the
    // middle frame tells them apart.
    layer.setTransform(end);
    auto turn = pf::KeyframeAnimation::create("transform");
    turn->setDuration(duration());
    turn->setDelegate(std::static_pointer_cast<GVTransition>(shared_from_this()));
    turn->setFillMode(pf::FillMode::Both);
    turn->setRemovedOnCompletion(true);
    turn->setKeyTimes({ 0, 0.5, 1 });
    turn->setValues({ start, turned(start, angle / 2), end });
    turn->setTimingFunctions({ pf::TimingFunction::named(pf::TimingFunction::Name::EaseIn),
        pf::TimingFunction::named(pf::TimingFunction::Name::EaseOut) });
    layer.addAnimation(turn, "transform");
}

void GVStoreFlipTransition::translateLayer(pf::Layer& layer, double amount)
{
    // The move ends where it began, so the layer's own zPosition is left alone. At a width of 320
    // the pieces go from -32 to about -160 and back.
    float z = static_cast<float>(layer.zPosition());
    auto move = pf::KeyframeAnimation::create("zPosition");
    move->setDuration(duration());
    move->setDelegate(std::static_pointer_cast<GVTransition>(shared_from_this()));
    move->setKeyTimes({ 0, 0.5, 1 });
    move->setValues({ double(z), double(z + static_cast<float>(amount)), double(z) });
    move->setTimingFunctions({ pf::TimingFunction::named(pf::TimingFunction::Name::EaseIn),
        pf::TimingFunction::named(pf::TimingFunction::Name::EaseOut) });
    layer.addAnimation(move, "zPosition");
}

void GVStoreFlipTransition::cleanupTransition()
{
    if (m_fromViewContainer)
        m_fromViewContainer->removeFromSuperview();
    if (m_toViewContainer)
        m_toViewContainer->removeFromSuperview();
    GVViewControllerTransition::cleanupTransition();
    m_fromViewContainer = nullptr;
    m_toViewContainer = nullptr;
    m_leftSide = nullptr;
    m_rightSide = nullptr;
}
