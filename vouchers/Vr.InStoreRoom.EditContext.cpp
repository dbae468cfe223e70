// The in-store voucher's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.InStoreRoom.EditContext.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "core/UIService.h"
#include "elements/Sql.Voucher.Func.h"
#include "product/Kv.WareSet.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.InStoreRoom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

void TInStoreRoomEditContext::Readfrom(TInStoreRoomElement* Element) {
    TFrmInStoreRoom& f = *Frm;
    f.AccountBook = Element->Get_AccountBook();
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(f.AccountBook);
    f.EisDraft->setChecked(Element->GetVrStatus() == -1);
    f.ESN->setText(Element->GetSN());
    f.EVrDate->setDate(ToQDateTime(Element->GetVrDate()).date());
    f.EComments->setPlainText(Element->GetComments());

    Ref<IProviderElement> provider = Element->Get_ProviderElement();
    if (!provider && book) provider = book->Get_DefaultProvider();
    f.EProviderElement->SetLinkeElement(provider);
    if (f.EProviderElement->HasElement()) f.ShowsLastPrice();
    TFrmInStoreRoom* frame = &f;
    const TSelectorBuilder selector{f.AccountBook};
    f.EProviderElement->SetSelectElementFun([frame, selector](const QString& Text) -> Ref<IElement> {
        const Ref<IProviderElement> chosen = selector.SelectProvider(Text);
        if (chosen) frame->ShowsLastPrice();
        return chosen;
    });

    if (book) {
        f.EStoreRoomElement->Init_ItemElementList(book->Get_StoreRooms().get());
        f.EStoreRoomElement->SetIndexGUID(Element->Detail.StoreRoomIID);
    }
    if (f.EStoreRoomElement->currentIndex() < 0 && f.EStoreRoomElement->count() > 0)
        f.EStoreRoomElement->setCurrentIndex(0);
    f.SetCatalogIID(Element->Detail.CatalogIID);
    f.EEmployee_Name->clear();
    f.EEmployee_Name->addItems(Element->Init_EmployeeNames());
    f.EEmployee_Name->setEditText(Element->Detail.EmployeeName);

    f.WareSet = Supports<IWareSet>(Element->WareToRowset());
    if (f.WareSet)
        f.WareSet->SetOnGetPerPriceEvent(
            [frame](IWareElement* Ware, Currency& PerPrice) { return frame->OnGetPerPrice(Ware, PerPrice); });
    // The grid edits lines that exist: a voucher without lines starts with an empty one.
    if (auto* set = dynamic_cast<TWareSet*>(f.WareSet.get()); set && set->Get_Elements()->Count() == 0)
        set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(set->NewEmptyRow().get())));
    f.DrawGrid1->SetRowSet(Supports<IRowSet>(f.WareSet));
    f.BackBuff = Element->AssignTo();
}

void TInStoreRoomEditContext::WriteTo(TInStoreRoomElement* Element) {
    TFrmInStoreRoom& f = *Frm;
    Element->SetVrStatus(f.EisDraft->isChecked() ? -1 : 0);
    Element->PremDetail.Comments = f.EComments->toPlainText();
    Element->PremDetail.SN = f.ESN->text();
    Element->PremDetail.VrDate = FromQDateTime(QDateTime(f.EVrDate->date(), QTime()));
    TKvDataView::InstoreRoom& d = Element->Detail;
    d.Provider_IID = f.EProviderElement->IID();
    d.StoreRoomIID = f.EStoreRoomElement->IndexGUID();
    d.CatalogIID = f.GetCatalogIID();
    d.EmployeeName = f.EEmployee_Name->currentText();
    if (auto* set = dynamic_cast<TWareSet*>(f.WareSet.get())) {
        d.WareSetXML = set->XmlText();
        d.WareSetSummary = set->Hint();
        d.WareAmountbeforeDiscount = set->GetSum();
        d.WareNumber = set->GetWareNumber();
        d.WaresetLineCnt = set->GetWareLineCnt();
    }
    d.WareAmount = d.WareAmountbeforeDiscount;
    d.FirstPayed = Currency();
}

HRESULT TInStoreRoomEditContext::ReadObj(IInterface* Object) {
    auto* element = dynamic_cast<TInStoreRoomElement*>(Object);
    if (!element) return 1;
    Readfrom(element);
    return S_OK;
}

HRESULT TInStoreRoomEditContext::WriteObj(IInterface* Object) {
    auto* element = dynamic_cast<TInStoreRoomElement*>(Object);
    if (!element) return E_FAIL;
    WriteTo(element);
    return S_OK;
}

HRESULT TInStoreRoomEditContext::WriteObjWithStatus(IInterface* Object, int Index) {
    auto* element = dynamic_cast<TInStoreRoomElement*>(Object);
    if (!element) return E_FAIL;
    WriteTo(element);
    if (Index == 0) element->SetVrStatus(-1);
    if (Index == 1) element->SetVrStatus(0);
    return S_OK;
}

void TInStoreRoomEditContext::Get_StatusCaptions(QStringList& Captions) {
    Captions = {u"存为草稿(&D)"_qs, u"单据过帐(&P)"_qs};
}

bool TInStoreRoomEditContext::BaseValidInput() {
    TFrmInStoreRoom& f = *Frm;
    return TValidCheck::Validate([&] {
        TValidCheck::Check_AutoSN(f.ESN, u"单据编号"_qs);
        TValidCheck::Check_DupValue(f.ESN, u"单据编号"_qs, [&](const QString& SN) {
            const Ref<ISqlDataConn> conn = f.AccountBook ? f.AccountBook->Get_SqlDataConn() : f.BackBuff.DataConn;
            return TDBVoucherFunc{QString::fromUtf16(InStoreRoomTbName), conn}.QueryIsSnDuplited(
                SN, f.BackBuff.PremDetail.IID);
        });
        TValidCheck::Check_BlankEdit(f.EProviderElement, u"供货商"_qs);
        TKvValidCheck::CheckWareset(f.DrawGrid1);
    });
}

bool TInStoreRoomEditContext::DoOK() {
    if (!BaseValidInput()) return false;
    if (Frm->EisDraft->isChecked()) return true;
    const bool ok = UIService().MessageBox(
        TUIKind::OkCancel, u"入库录入"_qs,
        u"确认过账配件入库单。\r\n\r\n提示:在本系统中,单据一旦过账将不能再编辑\r\n若不能确定该单据的准确性，建议将其保存为草稿"_qs);
    if (ok) return true;
    Frm->EisDraft->setFocus();
    return false;
}

void TInStoreRoomAppendContext::Init_HoldValues(QStringList& Captions, int32_t& Mask) {
    Captions = {u"自动编号"_qs, u"保持单据日期"_qs};
    Mask = 3;
}

} // namespace kv
