// The relation diagram's layout: the boxes of the document, its source, derived documents and
// related elements on the standard width, and the arrows between them.
#include "views/Velm.ClueEngine.h"

#include "views/Velm.RgnPart.Clue.h"

#include <algorithm>

namespace kv {

namespace {

// Turns one element's relations into a flat list of boxes and arrows, computed in integers from
// one width. BuildParts fetches the relations, lets TClueLayout::Init fix the document's place
// from their counts, and appends the parts back to front. Init must run before a box is asked for,
// since the box methods only read the fields it sets. DestTop is shared state that BuildParts sets
// anew as it moves from list to list.
int CountOf(const Ref<IInterfaceList>& List) {
    return List ? List->Count() : 0;
}

template <class P> Ref<IRgnPart> Box(const QRect& R, const Ref<IElement>& Element) {
    const Ref<P> part = MakeRef<P>();
    part->RectR = R;
    part->ClueElement = Element;
    return part;
}

Ref<IRgnPart> Arrow(QPoint From, QPoint To) {
    const Ref<TCluePart_Arr> arrow = MakeRef<TCluePart_Arr>();
    arrow->FromP = From;
    arrow->ToP = To;
    return arrow;
}

} // namespace

void TClueLayout::Init(int W, int F, int D, bool HasSource) {
    Standw = W;
    // With W = 110 and a source this is 220 + 22 = 242, so SourceBox starts at 242 - 220 = 22.
    TargetLeft = HasSource ? 2 * W + G() : W * 8 / 10;
    // The (F + 1) / 2 steps make room for the fan: with W = 110 and F = 3 the top is 44 + 2 * 27 =
    // 98, and the farthest FriendBox sits at 98 - 54 = 44.
    if (F > 0)
        TargetTop = W * 4 / 10 + (F + 1) / 2 * S();
    else
        TargetTop = D > 2 ? W * 6 / 10 : W * 5 / 10;
    DestLeft = TargetLeft + 2 * W + W * 8 / 10;
    SetDestTop(D);
}

void TClueLayout::SetDestTop(int N) {
    // A single box is centred on the document's middle: with H = 132 it starts 76 below TargetTop
    // and is 112 high, so its centre is 132 below. From three boxes on, the second one is centred
    // there.
    if (N == 1)
        DestTop = TargetTop + H() / 2 + 10;
    else if (N == 2)
        DestTop = TargetTop;
    else
        DestTop = TargetTop - (H() - 20) / 2;
}

QRect TClueLayout::TargetBox() const {
    return QRect(TargetLeft, TargetTop, 2 * Standw, 2 * H());
}

QRect TClueLayout::SourceBox() const {
    return QRect(TargetLeft - 2 * Standw, TargetTop + H() / 2, Standw, H());
}

QRect TClueLayout::DestBox(int i) const {
    const QSize size(Standw, H() - 20);
    if (i < 3) return QRect(QPoint(DestLeft, DestTop + H() * i), size);
    // From the seventh box on, columns overlap, each G further right and down: i = 7 gives c = 1
    // and row 1.
    const int c = (i - 3) / 3;
    return QRect(QPoint(DestLeft + Standw + G() + c * G(), DestTop + c * G() + H() * ((i - 3) % 3)), size);
}

QRect TClueLayout::FriendBox(int j) const {
    // Even j goes left and odd j right, in pairs: j = 0 and 1 give b = 1, j = 2 and 3 give b = 2.
    const int b = j % 2 == 0 ? j / 2 + 1 : (j + 1) / 2;
    const int x = j % 2 == 0 ? TargetLeft - b * G() : TargetLeft + Standw + b * G();
    return QRect(x, TargetTop - b * S(), Standw, H());
}

void TClueEngineBuilder::BuildParts(QList<Ref<IRgnPart>>& Parts, IProgressTaskCallback* Callback, QRect& Bounds) {
    Parts.clear();
    Bounds = QRect();
    if (!AClueElement) return;
    Ref<IInterfaceList> friends, destLines, otherDests;
    Ref<IClueLine> sourceLine;
    {
        TTaskScope task(Callback, u"关系"_qs);
        AClueElement->GetFriends(Callback, friends);
        sourceLine = AClueElement->Get_SourceLine();
        AClueElement->GetDestLines(Callback, destLines);
        AClueElement->GetOtherDests(Callback, otherDests);
    }
    const int F = CountOf(friends);
    const int D = std::max(CountOf(destLines), CountOf(otherDests));
    TClueLayout layout;
    layout.Init(Standw, F, D, bool(sourceLine));
    const int W = Standw, H = layout.H();

    // Runs backwards so that the nearest boxes come later and lie over the farther ones; the
    // document, added next, covers them.
    for (int j = F - 1; j >= 0; --j)
        if (const Ref<IElement> element = Supports<IElement>(friends->Get(j)))
            Parts << Box<TCluePart_Friend>(layout.FriendBox(j), element);
    {
        const Ref<TCluePart_Target> target = MakeRef<TCluePart_Target>();
        target->RectR = layout.TargetBox();
        target->ClueElement = AClueElement;
        Parts << Ref<IRgnPart>(target);
    }
    if (sourceLine) {
        Parts << Arrow(QPoint(layout.TargetLeft - W, layout.TargetTop + H), QPoint(layout.TargetLeft, layout.TargetTop + H));
        if (const Ref<IElement> source = Supports<IElement>(sourceLine->Get_SourceElement()))
            Parts << Box<TCluePart_Source>(layout.SourceBox(), source);
    }
    layout.SetDestTop(CountOf(destLines));
    for (int i = 0; i < CountOf(destLines); ++i) {
        const Ref<IClueLine> line = Supports<IClueLine>(destLines->Get(i));
        const Ref<IElement> dest = line ? Supports<IElement>(line->Get_DestElement()) : Ref<IElement>();
        if (!dest) continue;
        const QRect box = layout.DestBox(i);
        Parts << Arrow(QPoint(layout.TargetLeft + 2 * W, layout.TargetTop + H),
                       QPoint(box.left(), layout.DestTop + H * (i % 3) + (H - 20) / 2));
        Parts << Box<TCluePart_Dest>(box, dest);
    }
    if (CountOf(otherDests) > 0) {
        layout.SetDestTop(CountOf(otherDests));
        for (int i = 0; i < CountOf(otherDests); ++i)
            if (const Ref<IElement> dest = Supports<IElement>(otherDests->Get(i)))
                Parts << Box<TCluePart_Dest>(layout.DestBox(i), dest);
    }
    layout.SetDestTop(D);
    // DestBox(D) is the slot after the last one, which leaves spare room; the + 1 is there because
    // QRect::right() is left + width - 1.
    Bounds = QRect(QPoint(0, 0), QPoint(layout.DestBox(D).right() + 1 + layout.S(),
                                        D / 3 * layout.G() + 3 * H + layout.DestTop));
}

} // namespace kv
