// Constraint-based layout beside a hand layout of the same frames, in the same run: the constraints of a full-screen
// video overlay's two bars (a top bar with a status bar, Done, scrubber and an items slot; a bottom bar with two
// rows, three transport buttons, a volume slider and an items slot; about 60 constraints over 18 views) solved from
// scratch, and solved again after one constant changes (the bottom bar's height, as a change of size class makes
// it), against code that computes and writes the same frames directly. Read the ratios of the pairs.
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>

namespace {

using pf::LayoutConstraint;
using pf::Rect;
using pf::Size;
using pf::View;

constexpr double overlayWidth = 1024, overlayHeight = 768;

// Stands in for a control with content of a fixed size, such as a button, so that the solver has
// an intrinsic size to work with. NoIntrinsicMetric on an axis leaves that axis to the
// constraints.
class SizedView : public View {
public:
    explicit SizedView(Size size)
        : m_size(size)
    {
    }
    Size intrinsicContentSize() override { return m_size; }

private:
    Size m_size;
};

// One tree with its views by name. The same map is the name table for the visual formats and the
// list by which the hand layout is compared with the solved one; the root is not in it.
struct Overlay {
    std::shared_ptr<View> root;
    std::map<pf::String, std::shared_ptr<View>> views;
    // Kept so that a benchmark can change its constant after the first solve. Null in a tree made
    // for hand layout.
    std::shared_ptr<LayoutConstraint> bottomBarHeight;

    std::shared_ptr<View>& operator[](const char* name) { return views[name]; }
};

// Passing {} for the intrinsic size gives a default-constructed Size, not this default argument,
// so it does not mean "no intrinsic metric".
std::shared_ptr<View> add(Overlay& overlay, const char* name, const std::shared_ptr<View>& parent,
    Size intrinsic = { View::NoIntrinsicMetric, View::NoIntrinsicMetric }, bool constrained = true)
{
    auto view = std::make_shared<SizedView>(intrinsic);
    // A view under constraints must not have its frame turned into constraints as well, since
    // those would compete with the ones added here. The hand-laid tree keeps the translation on.
    view->setTranslatesAutoresizingMaskIntoConstraints(!constrained);
    parent->addSubview(view);
    overlay.views[name] = view;
    return view;
}

// The same tree, by constraints (`constrained`) or to be laid out by hand.
Overlay makeOverlay(bool constrained)
{
    Overlay o;
    o.root = View::create(Rect(0, 0, overlayWidth, overlayHeight));
    auto bottomBar = add(o, "bottomBar", o.root, {}, constrained);
    auto topBar = add(o, "topBar", o.root, {}, constrained);
    add(o, "rowTop", bottomBar, {}, constrained);
    add(o, "rowBottom", bottomBar, {}, constrained);
    add(o, "left", bottomBar, { 44, 44 }, constrained);
    add(o, "play", bottomBar, { 25, 44 }, constrained);
    add(o, "right", bottomBar, { 44, 44 }, constrained);
    add(o, "slider", bottomBar, { View::NoIntrinsicMetric, 34 }, constrained);
    add(o, "bottomItems", bottomBar, {}, constrained);
    add(o, "statusBar", topBar, {}, constrained);
    add(o, "spacer", topBar, {}, constrained);
    add(o, "done", topBar, { 50, 30 }, constrained);
    add(o, "scrubber", topBar, { View::NoIntrinsicMetric, 30 }, constrained);
    add(o, "topItems", topBar, {}, constrained);
    add(o, "hint1", topBar, { 200, 14 }, constrained);
    add(o, "hint2", topBar, { 120, 14 }, constrained);
    // The hand-laid tree has the same views and sizes but none of the constraints below.
    if (!constrained)
        return o;

    // Names in a format are looked up in o.views, so every view has to be added before the first
    // format is read.
    auto vfl = [&](const std::shared_ptr<View>& owner, const char* format, uint64_t options = 0) {
        owner->addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, options,
            { { "BAR", 50 }, { "PAD", 58 }, { "PLAY", 25 }, { "MARGIN", 15 }, { "STATUS", 20 } }, o.views));
    };
    // The fixed direction keeps left, play and right in that order whatever the interface's
    // direction, and the alignment puts the whole row on one centre line, so placing play
    // vertically places its neighbours too.
    const uint64_t ltrCentred = pf::LayoutFormatDirectionLeftToRight | pf::LayoutFormatAlignAllCenterY;
    vfl(o.root, "V:[bottomBar]|");
    vfl(o.root, "|[bottomBar]|");
    vfl(o.root, "V:|[topBar]");
    vfl(o.root, "|[topBar]|");
    vfl(bottomBar, "V:|[rowTop(BAR)]");
    vfl(bottomBar, "|[rowTop]|");
    vfl(bottomBar, "V:[rowBottom(BAR)]");
    vfl(bottomBar, "|[rowBottom]|");
    // This chain has no outer edge: it hangs from play, which is centred further down. Play starts
    // at (1024 - 25) / 2 = 499.5, so left starts at 499.5 - 58 - 44 = 397.5 and right at 499.5 +
    // 25 + 58 = 582.5.
    vfl(bottomBar, "[left]-(PAD)-[play(PLAY)]-(PAD)-[right]", ltrCentred);
    vfl(bottomBar, "|-(MARGIN@999)-[slider]", pf::LayoutFormatDirectionLeftToRight);
    auto& v = o.views;
    // Asks the slider to reach to 55 points before the left button, but weakly, so that the
    // required maximum width of 225 wins. Here it would end at 342.5 and be 327.5 wide from x =
    // 15, so it stays at 225.
    auto limit = v["slider"]->rightAnchor().constraintEqualToAnchor(v["left"]->leftAnchor(), -55);
    limit->setPriority(249);
    o.bottomBarHeight = bottomBar->heightAnchor().constraintEqualToConstant(50);
    auto itemsWidth = v["bottomItems"]->widthAnchor().constraintEqualToConstant(0);
    itemsWidth->setPriority(250);
    // rowTop hangs from the bar's top and rowBottom from its bottom. At a height of 50 they
    // coincide; at 80 rowBottom starts at 30, which moves the slider and the items slot while the
    // transport buttons stay.
    bottomBar->addConstraints({ o.bottomBarHeight, limit, itemsWidth,
        v["rowBottom"]->bottomAnchor().constraintEqualToAnchor(bottomBar->bottomAnchor()),
        v["slider"]->centerYAnchor().constraintEqualToAnchor(v["rowBottom"]->centerYAnchor()),
        v["slider"]->widthAnchor().constraintLessThanOrEqualToConstant(225),
        v["play"]->centerXAnchor().constraintEqualToAnchor(v["rowTop"]->centerXAnchor()),
        v["play"]->centerYAnchor().constraintEqualToAnchor(v["rowTop"]->centerYAnchor()),
        v["bottomItems"]->rightAnchor().constraintEqualToAnchor(bottomBar->rightAnchor(), -15),
        v["bottomItems"]->topAnchor().constraintEqualToAnchor(v["rowBottom"]->topAnchor()),
        v["bottomItems"]->heightAnchor().constraintEqualToAnchor(v["rowBottom"]->heightAnchor()) });

    vfl(topBar, "|[statusBar]|");
    vfl(topBar, "V:|[statusBar(STATUS)]");
    vfl(topBar, "V:[statusBar][spacer]");
    vfl(topBar, "|[spacer]");
    vfl(topBar, "|-(MARGIN@999)-[done]", pf::LayoutFormatDirectionLeftToRight);
    vfl(topBar, "[done]-(MARGIN)-[scrubber]-(MARGIN)-[topItems]", ltrCentred);
    // A weak wish for no height, which the required constraint to contain the spacer overrides:
    // status bar 20 plus spacer 30 makes the bar 50 tall.
    auto topHeight = topBar->heightAnchor().constraintEqualToConstant(0);
    topHeight->setPriority(250);
    auto topItemsWidth = v["topItems"]->widthAnchor().constraintEqualToConstant(0);
    topItemsWidth->setPriority(250);
    // The spacer's centre is at 35, so done is centred at 34, and the scrubber and items slot
    // follow through their shared centre line. The scrubber thus ends at 49, which puts hint1 at
    // 59 and hint2 at 73, both below the bar's own bottom edge.
    topBar->addConstraints({ topHeight, topItemsWidth, v["spacer"]->heightAnchor().constraintEqualToConstant(30),
        v["topItems"]->trailingAnchor().constraintEqualToAnchor(topBar->trailingAnchor(), -16),
        topBar->bottomAnchor().constraintGreaterThanOrEqualToAnchor(v["spacer"]->bottomAnchor()),
        v["done"]->centerYAnchor().constraintEqualToAnchor(v["spacer"]->centerYAnchor(), -1),
        v["hint1"]->centerXAnchor().constraintEqualToAnchor(topBar->centerXAnchor()),
        v["hint2"]->centerXAnchor().constraintEqualToAnchor(topBar->centerXAnchor()),
        v["hint1"]->topAnchor().constraintEqualToAnchor(v["scrubber"]->bottomAnchor(), 10),
        v["hint2"]->topAnchor().constraintEqualToAnchor(v["hint1"]->bottomAnchor()) });
    return o;
}

// What the constraints above give, written out.
void layOutByHand(Overlay& o, double bottomBarHeight)
{
    // Frames are in the parent's coordinates. A change to a constraint or intrinsic size in
    // makeOverlay needs the matching change here, or the comparison in BM_OverlayLayoutByHand
    // fails.
    auto& v = o.views;
    const double w = overlayWidth, h = overlayHeight;
    v["bottomBar"]->setFrame(Rect(0, h - bottomBarHeight, w, bottomBarHeight));
    v["rowTop"]->setFrame(Rect(0, 0, w, 50));
    v["rowBottom"]->setFrame(Rect(0, bottomBarHeight - 50, w, 50));
    double playX = (w - 25) / 2;
    // Centred in the 50-point row: (50 - 44) / 2 = 3. The slider's offset of 8 is (50 - 34) / 2 in
    // the same way.
    v["play"]->setFrame(Rect(playX, 3, 25, 44));
    v["left"]->setFrame(Rect(playX - 58 - 44, 3, 44, 44));
    v["right"]->setFrame(Rect(playX + 25 + 58, 3, 44, 44));
    double sliderWidth = std::min(225.0, playX - 58 - 44 - 55 - 15);
    v["slider"]->setFrame(Rect(15, bottomBarHeight - 50 + 8, sliderWidth, 34));
    v["bottomItems"]->setFrame(Rect(w - 15, bottomBarHeight - 50, 0, 50));
    v["topBar"]->setFrame(Rect(0, 0, w, 50));
    v["statusBar"]->setFrame(Rect(0, 0, w, 20));
    v["spacer"]->setFrame(Rect(0, 20, 0, 30));
    v["done"]->setFrame(Rect(15, 19, 50, 30));
    v["topItems"]->setFrame(Rect(w - 16, 34, 0, 0));
    // Starts after margin, done and margin, 15 + 50 + 15 = 80, and ends 15 before the empty items
    // slot at 1008, so it is 913 wide.
    v["scrubber"]->setFrame(Rect(80, 19, w - 16 - 15 - 80, 30));
    v["hint1"]->setFrame(Rect((w - 200) / 2, 59, 200, 14));
    v["hint2"]->setFrame(Rect((w - 120) / 2, 73, 120, 14));
}

void BM_OverlayLayoutFromScratch(benchmark::State& state)
{
    for (auto _ : state) {
        // Building the tree and reading the formats stay out of the time. Each pass needs a new
        // tree, because one already solved would not be solved from scratch.
        state.PauseTiming();
        Overlay overlay = makeOverlay(true);
        state.ResumeTiming();
        overlay.root->layoutIfNeeded();
        benchmark::DoNotOptimize(overlay.views["scrubber"]->frame());
        state.PauseTiming();
        // Drops the tree while the clock is stopped; left to the end of the scope, its destruction
        // would be timed.
        overlay = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OverlayLayoutFromScratch);

void BM_OverlayLayoutAfterOneConstantChanges(benchmark::State& state)
{
    Overlay overlay = makeOverlay(true);
    // The first solve happens before the loop, so each timed pass starts from a solved tree.
    overlay.root->layoutIfNeeded();
    bool tall = false;
    for (auto _ : state) {
        // Alternates 80 and 50, so that every pass really changes the constant and there is
        // something to solve.
        tall = !tall;
        overlay.bottomBarHeight->setConstant(tall ? 80 : 50);
        overlay.root->layoutIfNeeded();
        benchmark::DoNotOptimize(overlay.views["slider"]->frame());
    }
}
BENCHMARK(BM_OverlayLayoutAfterOneConstantChanges);

void BM_OverlayLayoutByHand(benchmark::State& state)
{
    Overlay overlay = makeOverlay(false);
    // The pair must write the same frames, or the ratio means nothing.
    Overlay solved = makeOverlay(true);
    // Checks both heights that the timed loop uses, since a mistake in the bottom row could show
    // at only one of them.
    for (double height : { 50.0, 80.0 }) {
        solved.bottomBarHeight->setConstant(height);
        solved.root->layoutIfNeeded();
        layOutByHand(overlay, height);
        for (const auto& [name, view] : overlay.views) {
            Rect a = view->frame(), b = solved.views[name]->frame();
            // The tolerance allows for rounding in the solver's floating-point arithmetic.
            if (std::abs(a.origin.x - b.origin.x) > 1e-6 || std::abs(a.origin.y - b.origin.y) > 1e-6
                || std::abs(a.size.width - b.size.width) > 1e-6 || std::abs(a.size.height - b.size.height) > 1e-6) {
                state.SkipWithError(("the hand layout differs from the solved one at " + name.utf8()).c_str());
                return;
            }
        }
    }
    bool tall = false;
    for (auto _ : state) {
        tall = !tall;
        layOutByHand(overlay, tall ? 80 : 50);
        // The hand side also runs the layout pass, so its time covers that pass as well as the
        // writing of the frames.
        overlay.root->layoutIfNeeded();
        benchmark::DoNotOptimize(overlay.views["slider"]->frame());
    }
}
BENCHMARK(BM_OverlayLayoutByHand);

} // namespace

BENCHMARK_MAIN();
