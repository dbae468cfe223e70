// SQL lists: the read, the change test, the reuse of element objects and the "new" items.
#include "elements/Sql.DbCollection.h"

#include "accountbook/velm.SqlCmder.h"
#include "core/Exception.h"

namespace kv {

// Reads SQL lists into element objects and decides when they have to be read again. ReadList
// builds a TSqlListRead, whose Run stores the change stamp in FLastModifiedTime and then passes
// the rows to a lambda that turns them into elements and adds them to the list. QueryIsDirty later
// sets that stamp against a fresh one through SqlListIsDirty. The free functions at the end serve
// the "new" command: one extends the menu, the other shows the result in the book's window.
HRESULT TSqlListRead::Run(TDateTime& LastModified, const TSqlRowFunc& Step) {
    try {
        LastModified = TSqlVar{DataConn, LastModifiedSql}.Query_DateTimeValue(TDateTime());
        return DataConn->ExecuteRowQuerySql(TaskName, CntSql, PtaskCB, Step, ReadSql);
    } catch (const Exception&) {
        return E_FAIL; // the list's read failed: its caller keeps the rows before and says so
    }
}

HRESULT TSqlListRead::Run(TDateTime& LastModified, const TArrayToElementFunc& Step) {
    return Run(LastModified, ValuesOfRows(Step));
}

bool SqlListIsDirty(ISqlAccountBookElement* Book, const QString& LastModifiedSql, TDateTime LastModified) {
    try {
        TSqlVar query{Book->Get_SqlDataConn(), LastModifiedSql};
        if (!query.ConnectOK() || !query.IsValidSql()) return false;
        // Tests for difference, not for "later": if the stamp query takes a maximum and the newest
        // row is deleted, the value falls from 10:05 to 10:00, and that must count as a change
        // too.
        return query.Query_DateTimeValue(TDateTime()).Value != LastModified.Value;
    } catch (const Exception&) {
        // Not known: the list keeps the rows its last read gave and asks again at the next
        // check; no write is guarded by a list's check (an element's own check raises).
        return false;
    }
}

bool RemoveFromList(IInterfaceList* List, IInterface* Element) {
    // Holds references to the remaining items, so that Clear cannot release the last one before
    // they are added back. Removing A from A, B, A leaves B, A.
    QList<Ref<IInterface>> kept;
    bool removed = false;
    for (int i = 0; i < List->Count(); ++i) {
        const Ref<IInterface> item = List->Get(i);
        if (!removed && item.get() == Element)
            removed = true;
        else
            kept << item;
    }
    // Leaves before Clear, so a list without the element is not touched.
    if (!removed) return false;
    List->Clear();
    for (const Ref<IInterface>& item : kept)
        List->Add(item);
    return true;
}

bool TDBSqlList::QueryIsDirty() {
    if (!HasAccountBook()) return false;
    return SqlListIsDirty(Get_AccountBook().get(), LastModifiedSql(), FLastModifiedTime);
}

HRESULT TDBSqlList::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    try {
        TSqlListRead read{Get_SqlDataConn(), QString(), LastModifiedSql(), ReadSql(), CntSql(), PtaskCB};
        return read.Run(FLastModifiedTime, [&](const QList<Variant>& Row, int Index) {
            if (const Ref<IInterface> element = VarArryToElement(Row, Index)) List->Add(element);
        });
    } catch (const Exception&) {
        return E_FAIL;
    }
}

QString TDBSqlList::InnerHtml() {
    QString html = QStringLiteral("<br>");
    const Ref<IInterfaceList> elements = GetElements();
    for (int i = elements->Count() - 1; i >= 0; --i)
        if (const Ref<IInnerHtmlElement> item = Supports<IInnerHtmlElement>(elements->Get(i)))
            html += item->InnerHtml();
    return html;
}

bool TDBSqlCollection::QueryIsDirty() {
    if (!HasAccountBook()) return false;
    return SqlListIsDirty(Get_AccountBook().get(), LastModifiedSql(), FLastModifiedTime);
}

HRESULT TDbReadAbleCollection::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    try {
        // Looked up once for the whole read; null when the collection is no team, and new elements
        // are then left unregistered.
        const Ref<ITeam> team = Supports<ITeam>(static_cast<ICollection*>(this));
        TSqlListRead read{Get_SqlDataConn(), Caption(), LastModifiedSql(), ReadSql(), CntSql(), PtaskCB};
        return read.Run(FLastModifiedTime, [&](const QList<Variant>& Row, int Index) {
            Ref<IInterface> element = ReuseOldBuff(Row);
            // Only a freshly made element is registered with the team; one refilled from the
            // previous read is not registered again.
            if (!element) {
                element = VarArryToElement(Row, Index);
                if (team)
                    if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(element)) silk->RegTeam(team.get());
            }
            if (element) List->Add(element);
        });
    } catch (const Exception&) {
        return E_FAIL;
    }
}

void AppendNewMenuItems(QList<QAction*>& Items, const QString& ElementType, std::function<void()> OnNew) {
    Items.append(NewSeparatorItem());
    // The action owns OnNew and whatever it captured. TDbNewAbleCollection captures a Ref to
    // itself there, which keeps the collection alive as long as the menu item can still call it.
    Items.append(TMenuMaker{Format(u"新建 %0:s (&N)", {ElementType}),
                            [OnNew = std::move(OnNew)](QObject*) { OnNew(); }}
                     .Build());
    Items.append(NewSeparatorItem());
}

void PushToWindow(ISqlAccountBookElement* Book, const Ref<IInterface>& Element) {
    // NewCommand passes the result of DoNew on unchecked, and that may be null.
    if (!Element) return;
    const Ref<IViewWindow> window = Supports<IViewWindow>(Book->Get_AccountBookWindow());
    if (!window) return;
    if (const Ref<IRoute> route = window->Get_Route()) route->Push(Element);
}

} // namespace kv
