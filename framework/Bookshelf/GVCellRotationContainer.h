#pragma once

#include "platform/ui/View.h"

#include <memory>

class GVGridViewCell;

// One grid slot during an interface rotation: a snapshot of the cell shown before it, cross-fading into a snapshot
// of the cell shown after it. Setting a cell takes it out of its superview; the grid puts the end cells back when
// the rotation is cleaned up. Main thread only.
class GVCellRotationContainer : public pf::View {
public:
    using View::View;
    ~GVCellRotationContainer() override;

    const std::shared_ptr<GVGridViewCell>& startCell() const { return m_startCell; }
    void setStartCell(const std::shared_ptr<GVGridViewCell>&);
    const std::shared_ptr<GVGridViewCell>& endCell() const { return m_endCell; }
    void setEndCell(const std::shared_ptr<GVGridViewCell>&);
    // The end cell was made for the rotation and is none of the grid's visible cells.
    bool cellNotVisible() const { return m_cellNotVisible; }
    void setCellNotVisible(bool notVisible) { m_cellNotVisible = notVisible; }
    const std::shared_ptr<pf::View>& startSnapshot() const { return m_startSnapshot; }
    const std::shared_ptr<pf::View>& endSnapshot() const { return m_endSnapshot; }

    // Moves the frame, keeping its size.
    void setOrigin(pf::Point);
    void prepareToCrossfade();
    // Inside the caller's animation; without an end snapshot the fade takes half the time.
    void crossfadeWithDuration(double);
    // A view showing the cell as drawn, snapshot insets included; null for no cell.
    static std::shared_ptr<pf::View> copySnapshot(const std::shared_ptr<GVGridViewCell>&);

    pf::String className() const override { return "GVCellRotationContainer"; }

private:
    void replace(std::shared_ptr<GVGridViewCell>& cell, std::shared_ptr<pf::View>& snapshot,
        const std::shared_ptr<GVGridViewCell>& newCell);

    std::shared_ptr<pf::View> m_startSnapshot;
    std::shared_ptr<pf::View> m_endSnapshot;
    std::shared_ptr<GVGridViewCell> m_endCell;
    std::shared_ptr<GVGridViewCell> m_startCell;
    bool m_cellNotVisible { false };
};
