// The layout of the relation diagram: from a document's relations (its source line, related
// elements, lines to derived documents and further derived documents) the boxes and arrows,
// placed by one standard width W: boxes W wide and 1.2 W high, the document itself twice that,
// its source on the left, derived documents on the right in stacks of three, related elements
// fanned out behind it.
#pragma once

#include "Core.UI/Velm.RgnPart.h"
#include "elements/Velm.Element.def.h"

#include <QList>
#include <QRect>

namespace kv {

// Where the boxes go, for W = Standw.
struct TClueLayout {
    int TargetLeft = 0;
    int TargetTop = 0;
    int DestLeft = 0;
    int DestTop = 0;
    int Standw = 0;

    int H() const { return Standw * 12 / 10; }
    int G() const { return Standw * 2 / 10; }
    int S() const { return Standw / 4; }

    // For F related elements, D derived documents (the larger of both counts) and a source.
    void Init(int W, int F, int D, bool HasSource);
    // DestTop for a column of N boxes.
    void SetDestTop(int N);
    QRect TargetBox() const;
    QRect SourceBox() const;
    QRect DestBox(int i) const;
    QRect FriendBox(int j) const;
};

struct TClueEngineBuilder {
    int Standw = 110;
    Ref<IClueElement> AClueElement;

    // The diagram's parts in drawing order and the extent it needs.
    void BuildParts(QList<Ref<IRgnPart>>& Parts, IProgressTaskCallback* Callback, QRect& Bounds);
};

} // namespace kv
