/*
 * Draws progress as a path on a fill layer, with a circle on a second layer above it. Setting the
 * progress stores the value, and the path is then computed from it together with the bounds, the
 * fill mode and the direction. The layers are made after construction, by create, and the code
 * that updates them does nothing until then.
 */
#include "framework/Views/GVPieProgressView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double turn = 2 * std::numbers::pi;

// The arc as Path::addArc runs it, but always as `curves` cubic pieces, even when it has no length.
void addFixedArc(pf::Path& path, pf::Point center, double radius, double start, double end, bool clockwise, int curves)
{
    double delta = pf::Path::arcSweep(start, end, clockwise);
    auto at = [&](double angle) {
        return pf::Point { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) };
    };
    path.lineTo(at(start));
    double step = delta / curves;
    // The usual handle length for a cubic arc. A full turn in 8 pieces has steps of an eighth turn
    // and handles of about 0.265 of the radius. A negative step makes the handle negative, so the
    // same formulas serve both directions.
    double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
    // With no sweep the pieces collapse onto the start point but are still added, which keeps the
    // number of points equal between paths.
    for (int i = 0; i < curves; ++i) {
        double a0 = start + step * i, a1 = a0 + step;
        pf::Point p0 = at(a0), p1 = at(a1);
        pf::Point c1 { p0.x - handle * std::sin(a0), p0.y + handle * std::cos(a0) };
        pf::Point c2 { p1.x + handle * std::sin(a1), p1.y - handle * std::cos(a1) };
        path.curveTo(c1, c2, p1);
    }
}

} // namespace

std::shared_ptr<GVPieProgressView> GVPieProgressView::create(const pf::Rect& frame)
{
    auto view = std::make_shared<GVPieProgressView>(frame);
    view->setUp();
    return view;
}

GVPieProgressView::GVPieProgressView(const pf::Rect& frame)
    : pf::View(frame)
{
}

pf::Color GVPieProgressView::shownTint() const
{
    return tintColor().value_or(pf::Color::rgb(0, 122 / 255.0, 1));
}

void GVPieProgressView::setUp()
{
    m_fills = true;
    m_direction = 0;
    pf::Rect area = bounds();
    m_fill = std::make_shared<pf::ShapeLayer>();
    m_fill->setFrame(area);
    m_fill->setTransform(pf::Transform3D::makeRotation(-std::numbers::pi / 2, 0, 0, 1));
    m_fill->setFillColor(shownTint());
    m_fill->setLineWidth(1);
    layer().addSublayer(m_fill);
    updateFillPath();
    m_border = std::make_shared<pf::ShapeLayer>();
    m_border->setFrame(area);
    m_border->setFillColor(pf::Color::clear());
    m_border->setStrokeColor(shownTint());
    m_border->setLineWidth(1);
    m_border->setPath(pf::Path::ovalInRect(m_border->bounds()));
    layer().addSublayer(m_border);
}

void GVPieProgressView::setBounds(const pf::Rect& bounds)
{
    pf::View::setBounds(bounds);
    // The bounds may be set before the layers exist; setUp reads them when it makes the layers.
    if (!m_fill)
        return;
    m_fill->setFrame(this->bounds());
    updateFillPath();
    m_border->setFrame(this->bounds());
    m_border->setPath(pf::Path::ovalInRect(m_border->bounds()));
}

void GVPieProgressView::tintColorDidChange()
{
    if (!m_fill)
        return;
    m_fill->setFillColor(shownTint());
    m_border->setStrokeColor(shownTint());
}

void GVPieProgressView::setProgress(float progress)
{
    setProgress(progress, false);
}

void GVPieProgressView::setProgress(float progress, bool animated)
{
    float previous = m_progress;
    m_progress = progress;
    // The change is also the time in seconds: from 0.25 to 0.75 takes 0.5 s. The value is stored
    // without clamping.
    double duration = animated ? std::fabs(double(progress) - previous) : 0;
    // Written as a negation so that a duration that is not a number takes this way too and never
    // reaches the step count.
    if (!(duration > 0) || !m_fill) {
        pf::View::animate(0, 0, pf::ViewAnimationOptionBeginFromCurrentState, [this] { updateFillPath(); });
        return;
    }
    // Paths interpolate point by point, along straight lines, which would pull the end of a long arc through the
    // middle: the animation runs through pies a small step of progress apart instead.
    int steps = std::max(2, int(std::ceil(duration * 64)));
    std::vector<pf::AnimationValue> pies;
    for (int step = 0; step <= steps; ++step)
        pies.push_back(pathForProgress(previous + (double(progress) - previous) * step / steps));
    auto growth = pf::KeyframeAnimation::create("path");
    growth->setValues(std::move(pies));
    growth->setDuration(duration);
    growth->setTimingFunction(pf::TimingFunction::named(pf::TimingFunction::Name::EaseInEaseOut));
    // The layer gets its final path now, with its own actions off so that they don't compete with
    // the animation, and shows that path once the animation is over. The earlier setting is put
    // back for the rest of the transaction.
    bool disabled = pf::Transaction::disableActions();
    pf::Transaction::setDisableActions(true);
    updateFillPath();
    pf::Transaction::setDisableActions(disabled);
    m_fill->addAnimation(growth, "path");
}

pf::Path GVPieProgressView::pathForProgress(double progress)
{
    pf::Rect area = bounds();
    pf::Point center { area.midX(), area.midY() };
    double radius = area.width() / 2;
    double sweep = progress * turn;
    // Without fills the arc runs between the same two angles the other way round: at 0.25 it
    // covers the remaining three quarters.
    bool clockwise = (m_fills && m_direction != 1) || (!m_fills && m_direction == 1);
    pf::Path path;
    path.moveTo(center);
    // This line and the one back to the arc's start lie on one diameter, so they enclose no area
    // and the fill is still a plain wedge.
    path.lineTo({ 0, center.y });
    addFixedArc(path, center, radius, 0, m_direction == 1 ? -sweep : sweep, clockwise, arcCurves);
    path.close();
    return path;
}

void GVPieProgressView::updateFillPath()
{
    if (m_fill)
        m_fill->setPath(pathForProgress(m_progress));
}
