// Lists for the selection dialogs: rows that are base-data elements with a status, lists that
// filter their rows by text, and a row that is itself a list (a sub-folder).
#pragma once

#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/UIService.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Velm.Cellset.def.h"
#include "views/Velm.FmSelect.h"
#include "views/tests/TestViews.h"
#include "views/uCellView.h"

#include <QMenu>
#include <QTest>
#include <QThread>

namespace kv::test {

// A base-data row: its first cell is its caption; status 0 in use, -1 disabled.
class TBaseRow : public TCellRow, public virtual IBaseElement, public virtual IElement {
public:
    TBaseRow(const QString& Name, int Status = 0) : TCellRow({Variant(Name), Variant(u"配件"_qs)}), Status(Status) {}
    int GetStatus() override { return Status; }
    TGUID IID() override { return TCellRow::IID(); }
    QString Caption() override { return Cells[0].ToString(); }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"配件"_qs; }
    bool QueryMatchText(const QString& SubText) override {
        if (SlowMs) QThread::msleep(SlowMs);
        return TCellRow::QueryMatchText(SubText);
    }
    int Status;
    int SlowMs = 0;
};

// A ware row whose second cell links to a list (the dialog shows it in its view mode).
class TLinkRow : public TBaseRow, public virtual IRichListItem {
public:
    TLinkRow(const QString& Name, Ref<IInterface> Target) : TBaseRow(Name), Target(std::move(Target)) {}
    uint32_t ColumnStyle(int Index) override { return Index == 1 ? 0x10008000u : ecsText; }
    Variant RichValue(int Index) override { return Index == 1 ? Variant(Target) : Variant(); }
    Ref<IInterface> Target;
};

// A list that finds the rows whose caption contains the text; counts its filters.
class TFilterList : public TCellList, public virtual IFilterAble {
public:
    explicit TFilterList(QString Title = u"配件目录"_qs) : Title(std::move(Title)) {}
    QString Caption() override { return Title; }
    // Its own search, not the list helper's.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override {
        return IID == IFilterAble::InterfaceIID ? S_FALSE : TCellList::QueryInterface(IID, Out);
    }
    HRESULT FilterByValue(const Variant&, IProgressTaskCallback*, Ref<IInterfaceList>& List) override {
        List = MakeRef<TInterfaceList>();
        return 0;
    }
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override {
        ++Filters;
        List = MakeRef<TInterfaceList>();
        const Ref<IInterfaceList> rows = GetElements();
        for (int i = 0; i < rows->Count(); ++i) {
            if (Callback && i % 1000 == 999) {
                Callback->ShowPosition(Text, 0, i * 100 / rows->Count());
                if (Callback->QueryStoped()) {
                    ++Stopped;
                    return 1;
                }
            }
            if (const Ref<IFilterObject> row = Supports<IFilterObject>(rows->Get(i)))
                if (row->QueryMatchText(Text)) List->Add(rows->Get(i));
        }
        return 0;
    }
    HRESULT FindByIID(const TGUID&, IProgressTaskCallback*, Ref<IInterface>& Element) override {
        Element = {};
        return 0;
    }
    HRESULT FindLoadedByIID(const TGUID&, Ref<IInterface>& Element) override {
        Element = {};
        return 0;
    }
    Ref<TBaseRow> Add(const QString& Name, int Status = 0) {
        Ref<TBaseRow> row = MakeRef<TBaseRow>(Name, Status);
        AddRow(row);
        return row;
    }
    QString Title;
    int Filters = 0;
    int Stopped = 0;
};

// The caption column of the list the dialog shows.
inline QStringList ShownNames(TFmSelect& Dialog) {
    const Ref<ICellSet> cells = Dialog.LView->GetCellset();
    return cells ? ColumnTexts(cells.get(), 0) : QStringList();
}

inline QString CaptionOf(const Ref<IInterface>& Element) {
    const Ref<IElement> e = Supports<IElement>(Element);
    return e ? e->Caption() : QString();
}

// Keys typed into the widget with the focus, as a user types them.
inline void TypeKeys(const QString& Text) {
    for (const QChar c : Text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// A double click on a row as the mouse gives it: the first click, then the second one.
inline void DoubleClickRow(TCellView* View, int Row) {
    const QPoint at = View->visualRect(View->model()->index(Row, 0)).center();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, at);
}

inline void PressKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
}

} // namespace kv::test
