// The line grid: a light read-only grid on the grid core. It has no editor, no range selection
// and no moving of rows or columns: a left press on a scrolling cell makes it current, a press
// on a border in the header rows or the fixed columns sizes a column or every row, and the
// foot band, when shown, is drawn in its own colours with the column number in each cell
// unless a subclass draws it. A row that would reach into the foot band is not drawn.
#pragma once

#include "Core.UI/Velm.GridCore.h"

#include <QFlags>

namespace kv {

class TVelmLineGrid : public TVelmGridCore {
    Q_OBJECT
public:
    enum TGridOption {
        goFixedVertLine = 0x1,
        goFixedHorzLine = 0x2,
        goVertLine = 0x4,
        goHorzLine = 0x8,
        goRowSizing = 0x10,
        goColSizing = 0x20,
        goTabs = 0x40,
        goThumbTracking = 0x80
    };
    Q_DECLARE_FLAGS(TGridOptions, TGridOption)

    explicit TVelmLineGrid(QWidget* parent = nullptr);

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);

protected:
    bool HasCoreOption(TCoreOption option) const override;
    // Fills the rectangle and writes the column number 3 pixels in.
    void DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState AState) override;
    void MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) override;
    void MouseUp(QMouseEvent* event, QPoint client) override;
    bool SkipsRowUnderFoot() const override { return true; }

private:
    TGridOptions FOptions{goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TVelmLineGrid::TGridOptions)

} // namespace kv
