// Cellsets and a host window for the view tests: list rows whose columns carry chosen styles
// and rich values and count every value read, a list of any number of them, and a window
// that records its status texts and the elements pushed onto its route.
#pragma once

#include "core/tests/RecordingTaskCB.h"
#include "core/uCommClass.h"
#include "elements/Velm.Element.def.h"
#include "elements/tests/TestCellset.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMap>
#include <QMenu>
#include <QStringList>

#include <memory>

namespace kv::test {

// What every row of one list shares: the column styles and a read counter.
struct TViewRowShape {
    QList<uint32_t> Styles;
    int64_t Reads = 0;
};

class TViewRow : public TCellRow, public virtual IRichListItem, public virtual IContextMenuAble {
public:
    TViewRow(QList<Variant> values, std::shared_ptr<TViewRowShape> shape) :
        TCellRow(std::move(values)), Shape(std::move(shape)) {}
    uint32_t ColumnStyle(int Index) override { return Shape->Styles.value(Index, ecsText); }
    Variant Values(int Index) override {
        ++Shape->Reads;
        return TCellRow::Values(Index);
    }
    Variant RichValue(int Index) override { return Rich.value(Index); }
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override {
        if (UIGUID != IPriorityListItem::InterfaceIID) return 1;
        Items << new QAction(u"行菜单"_qs);
        return 0;
    }

    std::shared_ptr<TViewRowShape> Shape;
    QMap<int, Variant> Rich;
};

// A list of rows of the given values, all with the given column styles.
inline Ref<TCellList> MakeViewList(const QList<QList<Variant>>& rows, QList<uint32_t> styles,
                                   std::shared_ptr<TViewRowShape>* shapeOut = nullptr,
                                   QString key = u"TestCellList"_qs) {
    auto shape = std::make_shared<TViewRowShape>();
    shape->Styles = std::move(styles);
    Ref<TCellList> list = MakeRef<TCellList>(std::move(key));
    for (const QList<Variant>& row : rows) list->AddRow(MakeRef<TViewRow>(row, shape));
    if (shapeOut) *shapeOut = shape;
    return list;
}

// Rows i = 0..count-1 holding "名i", the amount i x 1.5 and the number i.
inline Ref<TCellList> MakeCountedList(int count, std::shared_ptr<TViewRowShape>* shape, uint32_t amountStyle = 0) {
    QList<QList<Variant>> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({Variant(u"名"_qs + QString::number(i)), Variant(Currency::FromDouble(i * 1.5)), Variant(i)});
    return MakeViewList(rows, {ecsText, amountStyle ? amountStyle : uint32_t(ecsCurrency | ecsAlignRight),
                               ecsNumber | ecsAlignRight},
                        shape);
}

class TRecordingWindow : public TLifeObject, public virtual IViewWindow {
public:
    Ref<THistory> Route = MakeRef<THistory>();
    Ref<THistory> Focus = MakeRef<THistory>();
    Ref<TRecordingTaskCB> Callback = MakeRef<TRecordingTaskCB>();
    QStringList Texts;
    QStringList Summaries;

    Ref<IRoute> Get_Route() override { return Route; }
    Ref<IRoute> Get_FocusElements() override { return Focus; }
    void RefreshView() override {}
    Ref<IProgressTaskCallback> Get_ProgressTaskCallback() override { return Callback; }
    void ShowStatusText(const QString& Text) override { Texts << Text; }
    void ShowStatusSummary(const QString& Text) override { Summaries << Text; }
};

// The texts of the items, separators as "-", edit items by their caption.
// A right click as the user makes it: the context-menu event goes to the widget under the
// point of `on` (a grid part, a header, the viewport), and the menu that pops up answers its
// shown items' texts, then closes. Empty when no menu opened.
inline QStringList RightClickMenu(QWidget* on, QPoint at) {
    QWidget* under = on->childAt(at);
    if (!under) under = on;
    const QPoint local = under->mapFrom(on, at);
    QContextMenuEvent click(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
    QApplication::sendEvent(under, &click);
    QStringList texts;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return texts;
    for (QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator()) texts << action->text();
    menu->close();
    return texts;
}

inline QStringList ItemTexts(const QList<QAction*>& items) {
    QStringList texts;
    for (QAction* a : items) texts << (a->isSeparator() ? u"-"_qs : a->text());
    return texts;
}

inline QAction* ItemNamed(const QList<QAction*>& items, const QString& text) {
    for (QAction* a : items)
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace kv::test
