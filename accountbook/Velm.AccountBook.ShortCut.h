// The account-book shortcut: one registered account book as the choice and login dialogs list
// it (title and address), found by a quick filter, with a context menu (make default, test,
// delete the registration), and opened through the program's driver when followed. Shortcuts
// are made fresh for each list; their title and state change in memory only.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/DateTime.h"
#include "core/uBaseClass.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

class IProgram;
class TSilkElement;


inline constexpr TGUID AccountBookShortCutTypeIID =
    TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}");

class TAccountBookElementShortCut : public TInterfacedElement,
                                    public virtual IContextMenuAble,
                                    public virtual ITypedElement,
                                    public virtual IPriorityListItem,
                                    public virtual IShortCutElement,
                                    public virtual IUNCElement,
                                    public virtual IFilterObject {
public:
    struct TDetail {
        TGUID IID;
        QString UNC;
        TDateTime LastVisitDateTime;
        int32_t Frenqency = 0;
        QString Caption; // the registered title
        QString Version;
        // 0 nothing noted, 1 the last attempt to open the book failed, 2 registration deleted
        int32_t LastVisitStats = 0;
    };

    explicit TAccountBookElementShortCut(IProgram* Prog);
    ~TAccountBookElementShortCut() override;

    TDetail Detail;

    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;

    TGUID IID() override { return Detail.IID; }
    QString Caption() override { return Detail.UNC; }
    QString Hint() override { return Detail.UNC; }
    QString TypeName() override { return QStringLiteral("帐套快捷方式"); }

    // The information element of the opened book; null, with the failed visit recorded,
    // when the driver gives nothing.
    Ref<IInterface> QueryLinkElement() override;
    QString Get_UNC() override { return Detail.UNC; }
    TGUID Get_TypeIID() override { return AccountBookShortCutTypeIID; }
    // 1 for the program's default account book (the address compared with case), else 0.
    int Get_TypeKind() override;

    // Columns "帐套名称" (the title) and "路径" (the address), both plain text.
    int ColumnCount() override { return 2; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index == 0 || Index == 1 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;

    // The text occurs, ignoring case, in the address, the title or the title's initials.
    bool QueryMatchText(const QString& SubText) override;
    bool QueryMatchValue(const Variant&) override { return false; }

    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // The menu's commands.
    void MakeDefault(); // asks first
    int TestAccountBook();
    void DeleteRegistration(); // without a question

private:
    TSilkElement& Silk();
    void WriteVisitRecord();

    struct TIBuff {
        IProgram* MyProgram = nullptr;
    } IBuff;
    std::unique_ptr<TSilkElement> FSilkELement;
    std::optional<QString> FPinYin; // the title's initials, computed once
};

// Fills the program's shortcut slot (ProgramSlots().NewAccountBookShortCut).
void RegisterAccountBookShortCut();

} // namespace kv
