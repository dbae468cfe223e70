// Element paths: splitting, part keys, the top object and the resolver.
#include "elements/Sql.DbSynax.h"

#include "core/uCommClass.h"

namespace kv {

// Resolves dotted paths by splitting the text and asking each object reached for the next part.
// TSynaxManage starts at its top object, which matches the first part as a GUID against the active
// objects; from there each object answers for itself. Registration puts an object in FElements and
// activation puts it in the top list as well, so it can be switched off and on without registering
// again.
QStringList SplitSyntaxPath(const QString& Path) {
    QStringList parts;
    QString part;
    QChar quote;
    const auto flush = [&] {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) parts << trimmed;
        part.clear();
    };
    for (const QChar c : Path) {
        if (quote.isNull()) {
            if (c == u'.' || c == u'\n' || c == u'\r') {
                flush();
                continue;
            }
            // The quote stays in the part, and only the same character closes it: a."b.c".d gives
            // a, "b.c" and d. Without a closing quote, the rest of the path is one part.
            if (c == u'"' || c == u'\'') quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
        part += c;
    }
    // No separator follows the last part, so it is stored here.
    flush();
    return parts;
}

bool SyntaxPartNames(QStringView Part, QStringView Word) {
    return Part.contains(Word, Qt::CaseInsensitive);
}

TGUID SyntaxPartKey(QStringView Part) {
    const qsizetype open = Part.indexOf(u'[');
    const qsizetype close = Part.indexOf(u']');
    // A missing "]" gives -1 and fails here too, as does a "]" before the "[". In items[key] open
    // is 5 and close 9, so three characters are taken from 6.
    if (open < 0 || close <= open) return GUID_NULL;
    return TGUID::TryParse(Part.mid(open + 1, close - open - 1).trimmed()).value_or(GUID_NULL);
}

Ref<IInterface> QueryPooledItem(IBuffPool* Pool, const TGUID& IID,
                                const std::function<Ref<IInterface>(const TGUID& IID)>& Read) {
    if (IID == GUID_NULL) return {};
    if (Ref<IInterface> pooled = Pool->FindByIID(IID)) return pooled;
    Ref<IInterface> item = Read(IID);
    // A null answer is not pooled, so the next lookup of that IID calls Read again.
    if (item) Pool->Get_Elements()->Add(item);
    return item;
}

TTopSynaxObject::TTopSynaxObject() : FElements(MakeRef<TInterfaceList>()) {
    SetRandomUniqueIID();
}

Ref<IInterface> TTopSynaxObject::GetAttrbute(const QString& Synax) {
    FLastTouchTickCount = GetTickCount();
    const std::optional<TGUID> iid = TGUID::TryParse(Synax);
    return iid ? GetSubObject(*iid) : Ref<IInterface>();
}

Ref<IInterface> TTopSynaxObject::GetSubObject(const TGUID& IID) {
    for (int i = 0; i < FElements->Count(); ++i) {
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(FElements->Get(i));
        if (unique && unique->IID() == IID) return FElements->Get(i);
    }
    return {};
}

void TTopSynaxObject::RegSubObject(IInterface* Obj) {
    const Ref<IUniqueObject> unique = Supports<IUniqueObject>(Obj);
    if (!unique || GetSubObject(unique->IID())) return;
    FElements->Add(Ref<IInterface>(Obj));
}

bool TTopSynaxObject::RemoveSubObject(const TGUID& IID) {
    const Ref<IInterface> found = GetSubObject(IID);
    if (!found) return false;
    // The same list object is refilled, in the old order, because GetTopSyntaxObjectList hands it
    // out to callers.
    QList<Ref<IInterface>> kept;
    for (int i = 0; i < FElements->Count(); ++i)
        if (FElements->Get(i) != found) kept << FElements->Get(i);
    FElements->Clear();
    for (const Ref<IInterface>& item : kept)
        FElements->Add(item);
    return true;
}

TSynaxManage::TSynaxManage()
    : FElements(MakeRef<TInterfaceList>()), FTopSyntaxObj(MakeRef<TTopSynaxObject>()),
      FSyntaxObjectList(MakeRef<TInterfaceList>()) {}

Ref<IInterface> TSynaxManage::QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) {
    // A blank path has no parts, so Start itself is the answer and is recorded as resolved.
    Ref<IInterface> current(Start);
    for (const QString& part : SplitSyntaxPath(Path)) {
        const Ref<ISyntax> syntax = Supports<ISyntax>(current);
        if (!syntax) return {};
        current = syntax->GetAttrbute(part);
    }
    if (current) FSyntaxObjectList->Add(current);
    return current;
}

Ref<IInterface> TSynaxManage::QuerySyntaxObject(const QString& Path) {
    return QuerySyntaxObjectFrom(static_cast<ITopSyntax*>(FTopSyntaxObj.get()), Path);
}

void TSynaxManage::Activate(IInterface* Obj) {
    // The book is set before the object joins the top list, so a path that reaches it finds the
    // book in place.
    if (HasAccountBook())
        if (const Ref<IAccountBookSyntax> syntax = Supports<IAccountBookSyntax>(Obj))
            syntax->Set_AccountBook(Get_AccountBook().get());
    FTopSyntaxObj->RegSubObject(Obj);
}

HRESULT TSynaxManage::RegSyntaxObject(IInterface* Obj, bool Active) {
    if (!Obj) return S_OK;
    // Duplicates are not checked here; ActiveSyntaxObject takes the first object with the IID.
    FElements->Add(Ref<IInterface>(Obj));
    if (Active) Activate(Obj);
    return S_OK;
}

HRESULT TSynaxManage::ActiveSyntaxObject(const TGUID& IID, bool Active) {
    if (!Active) return FTopSyntaxObj->RemoveSubObject(IID) ? S_OK : S_FALSE;
    for (int i = 0; i < FElements->Count(); ++i) {
        const Ref<IInterface> item = FElements->Get(i);
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(item);
        if (!unique || unique->IID() != IID) continue;
        // For an object already active this passes the book on again but adds no second entry.
        Activate(item.get());
        return S_OK;
    }
    return S_FALSE;
}

void TSynaxManage::Clear() {
    FElements->Clear();
    FTopSyntaxObj->Clear();
    FSyntaxObjectList->Clear();
}

Ref<ISyntaxManage> NewSynaxManage(ISqlAccountBookElement* Book) {
    const Ref<TSynaxManage> manager = MakeRef<TSynaxManage>();
    // Set before anything is registered, since Activate hands on the book held at that time.
    manager->Set_AccountBook(Book);
    return manager;
}

} // namespace kv
