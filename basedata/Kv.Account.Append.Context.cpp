// The new-account frame's reading, checks and write-back, and the account dialogs' slots.
#include "basedata/Kv.Account.Append.Context.h"

#include "basedata/B.Partner.def.h"
#include "basedata/Kv.Account.ChangePower.Context.h"
#include "basedata/uFmChangePass.h"

#include "Core.UI/Velm.ValidCheck.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Kv.Power.h"
#include "Core.UI/uElementEdit.h"
#include "core/EMBMD5.h"
#include "core/UIService.h"
#include "core/velm.MsgBox.h"
#include "product/Kv.Account.h"
#include "product/Kv.Audit.h"
#include "product/Kv.SelectorBuilder.h"

#include <QLineEdit>
#include <QToolButton>

namespace kv {

namespace {

// Whether another row's name has the name's UserNameKey.
bool UserNameFoldsToAnother(const TAccountBuff& Buff, const QString& Name) {
    // Without a connection there are no rows to compare with, so the name passes this test.
    if (!Buff.DataConn) return false;
    // The folding is done here, not in the query: each other row's name goes through the same
    // UserNameKey as the typed one, so both sides follow one rule. Null names are skipped, and a
    // match once found is kept.
    const QString key = UserNameKey(Name);
    bool used = false;
    const HRESULT read = Buff.DataConn->ExecuteRowQuerySql(
        QString(), QString(), nullptr,
        [&](const TSqlRow& Row, int) { used = used || (!Row.IsNull(0) && UserNameKey(Row.ToString(0)) == key); },
        u"select UserName from Audit where IID<>"_qs + Buff.DataConn->Get_SqlMaker()->GUIDToSql(Buff.Detail.IID));
    // A failed read leaves used at false, which would let a taken name pass as free.
    if (read == E_FAIL) throw Exception(u"读取用户名失败"_qs);
    return used;
}

} // namespace

// Relies on ReadObj having filled BackBuff, which both name tests query. The name checks share one
// Validate call; the password comparison and the grant limit run only after it succeeds, each with
// its own message box.
bool TAccountEditContext::DoOK() {
    TFrmKvAccount& f = *Frm;
    const bool valid = TValidCheck::Validate([&] {
        TValidCheck::Check_BlankEdit(f.EUserName, u"用户名"_qs);
        // The names a hosted book refuses, with its text: out of shape, or another user's once
        // both are folded (a full-width letter, another case).
        const QString name = f.EUserName->text();
        if (const QString refusal = UserNameRefusal(name); !refusal.isEmpty())
            TValidCheck::RaiseInvalid(f.EUserName, SValidInvalidData, refusal);
        // This asks for the name as typed; the folded test after it also catches names that differ
        // only in what UserNameKey folds.
        TValidCheck::Check_DupValue(f.EUserName, u"用户名"_qs,
                                    [&](const QString& Name) { return f.BackBuff.UserNameUsed(Name); });
        if (UserNameFoldsToAnother(f.BackBuff, name))
            TValidCheck::RaiseInvalid(f.EUserName, SValidInvalidData, UserTableRefusal(TUserTableRule::NameUsed, name));
    });
    if (!valid) return false;
    if (f.EPassWord->text() != f.EPassWordConfim->text()) {
        TMsgBox{u"密码修改"_qs, u"密码不一致,请重新输入"_qs}.Warning();
        return false;
    }
    // Presets are already cut to the limit, but the rights read in or ticked in the grid are not,
    // so the whole set is tested again here.
    if (const QStringList beyond = f.GrantsBeyondLimit(); !beyond.isEmpty()) {
        TMsgBox{Get_Caption(), u"您没有修改权限(停启用)的权限，不能授予自己没有的权限：\r\n"_qs + beyond.join(u"\r\n"_qs)}
            .Warning();
        return false;
    }
    return true;
}

// The cast yields null for a null object as well as for another type, and both leave before a
// control is touched.
HRESULT TAccountEditContext::ReadObj(IInterface* Object) {
    auto* account = dynamic_cast<TKvAccountElement*>(Object);
    if (!account) return S_FALSE;
    TFrmKvAccount& f = *Frm;
    f.EUserName->setText(account->Detail.UserName);
    f.ENikeNane->setText(account->Detail.NikeName);
    // The account keeps only a digest of the password, which cannot be turned back into text, so
    // both fields start empty.
    f.EPassWord->clear();
    f.EPassWordConfim->clear();
    f.ShowRights(account->XMLToAuthorityRowSet());
    // Without the right to change rights, the user grants only what he holds himself.
    if (const Ref<IAuthorityAccountBook> book = Supports<IAuthorityAccountBook>(account->Get_AccountBook()))
        if (const Ref<IAccountElement> user = book->Get_ActiveAccountElement(); user && !TKvPower{book}.CanChangeAccountRights())
            f.LimitGrants(AuthorityElementsOf(user->Get_AuthorityElements().get()));
    f.ELinkManElement->SetLinkeElement(Supports<IElement>(account->GetLinkManElement()));
    const TSelectorBuilder selector{account->Get_AccountBook()};
    TFrmKvAccount* frame = &f;
    // The selector is a local and is captured by value, because the function runs long after
    // ReadObj has returned.
    f.ELinkManElement->SetSelectElementFun([selector, frame](const QString& Text) -> Ref<IElement> {
        const Ref<ILinkManElement> linkMan = selector.SelectLinkMan(Text);
        if (!linkMan) return {};
        const Ref<ILinkManElement2> named = Supports<ILinkManElement2>(linkMan);
        const QString name = named ? named->Get_LinkName() : linkMan->Caption();
        // A login name already typed is kept, while the user's name always follows the chosen link
        // man.
        if (frame->EUserName->text().isEmpty()) frame->EUserName->setText(name);
        frame->ENikeNane->setText(name);
        return Supports<IElement>(linkMan);
    });
    // ReadObj can run more than once on a frame; without the disconnect one click would open the
    // selection once for each run.
    QObject::disconnect(f.LOrganElement, nullptr, nullptr, nullptr);
    QObject::connect(f.LOrganElement, &QToolButton::clicked, f.ELinkManElement,
                     Guarded([frame] { frame->ELinkManElement->DoSelectElement(); }));
    f.BackBuff = account->AssignTo();
    return S_OK;
}

// Repeats none of the checks, so DoOK must have passed first. It changes only the account object
// in memory.
HRESULT TAccountEditContext::WriteObj(IInterface* Object) {
    auto* account = dynamic_cast<TKvAccountElement*>(Object);
    if (!account) return E_FAIL;
    TFrmKvAccount& f = *Frm;
    TKvDataView::Account& d = account->Detail;
    d.UserName = f.EUserName->text();
    d.NikeName = f.ENikeNane->text();
    d.MD5PassWrd = MD5Str(f.EPassWord->text());
    // Without a rights set the account gets an empty text instead of keeping its former rights.
    d.Authority_XML = f.AuthorityRowSet ? f.AuthorityRowSet->Get_Xml() : QString();
    d.ARangeSet = 0;
    d.ARangeXML.clear();
    d.LinkMan_IID = f.ELinkManElement->IID();
    return S_OK;
}

// Each slot makes a new context or dialog at every call, so nothing typed in one opening carries
// over to the next.
void RegisterAccountDialogs() {
    TKvAccountSlots& accountSlots = KvAccountSlots();
    accountSlots.NewAppendContext = [] { return Ref<IObjAppendContext>(MakeRef<TAccountAppendContext>()); };
    accountSlots.NewChangePowerContext = [] { return Ref<IObjEditContext>(MakeRef<TAccountChangePowerContext>()); };
    accountSlots.NewBatchPowerContext = [] { return Ref<IBuffEditContext>(MakeRef<TBatchPowerContext>()); };
    // The text is read while the dialog still exists; on cancel NewPassWord stays untouched and
    // false is returned.
    accountSlots.ResetPassDialog = [](QString& NewPassWord) {
        TFmResetPass dialog;
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return false;
        NewPassWord = dialog.EPassWrd->text();
        return true;
    };
    KvAuditSlots().ChangePassDialog = [](QString& OldPassWord, QString& NewPassWord) {
        TFmChangePass dialog;
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return false;
        OldPassWord = dialog.EOldPass->text();
        NewPassWord = dialog.EPassWrd->text();
        return true;
    };
}

} // namespace kv
