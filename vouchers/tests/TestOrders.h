// Helpers of the order, quotation and move tests, on the out-store test book: the user also holds
// the order and quotation rights; the book has an own company and a main window whose history shows
// what the commands open; writers of vouchers with ware lines.
#pragma once

#include "basedata/B.MyCompany.h"
#include "vouchers/Vr.Order.h"
#include "vouchers/Vr.Quotation.h"
#include "vouchers/tests/TestOutStore.h"
#include "vouchers/tests/TestWareFrame.h"

namespace kv::test {

class TOrderTestBase : public TOutStoreTestBase {
protected:
    TScriptedUIService Ui;
    Ref<TFakeWindow> Window = MakeRef<TFakeWindow>();
    Ref<IInterface> Chosen; // what the selection window answers
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID WareB = AddWare(u"B1"_qs, u"机油滤清器"_qs, 20);
    TGUID WareC = AddWare(u"C1"_qs, u"火花塞"_qs, 5);
    TGUID Provider = AddProvider(u"东风配件"_qs, u"027-8888"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);

    TOrderTestBase() {
        User->Grant(OrderVTypeIID, 0x3F);
        User->Grant(QuotationVTypeIID, 0x3F);
        Book->BusinessDate = EncodeDate(2026, 12, 10);
        Book->ShowIn(Window.get());
        const Ref<TMyCompanyElement> company = MakeRef<TMyCompanyElement>();
        company->Detail.CompanyName = u"长江汽配"_qs;
        company->Detail.Address = u"武汉市解放大道1号"_qs;
        company->Detail.Phone = u"027-1234"_qs;
        Book->MyCompany = Ref<IElement>(static_cast<IMyCompanyElement*>(company.get()));
        ProgramSlots().SelectElement = [this](IProgram*, IInterface*, const QString&) { return Chosen; };
    }
    ~TOrderTestBase() override { ProgramSlots().SelectElement = {}; }

    // A new voucher of class T (order, quotation or move) with its number and lines; not saved.
    template <class T> Ref<T> NewLinesVoucher(const QString& SN, const QList<TLine>& Lines, const TGUID& Kind) {
        const Ref<T> v = MakeRef<T>();
        v->Set_AccountBook(Book.get());
        v->Clear();
        v->PremDetail.SN = SN;
        v->Detail.WareSetXML = LinesXml(Lines, Kind);
        for (const TLine& line : Lines) {
            v->Detail.WareAmount += Currency::FromDouble(line.Number) * Currency::FromDouble(line.Price);
            v->Detail.WareNumber += Currency::FromDouble(line.Number);
        }
        v->Detail.WaresetLineCnt = int(Lines.size());
        return v;
    }
    Ref<TOrderElement> NewOrder(const QString& SN, const QList<TLine>& Lines, const TGUID& Provider_ = GUID_NULL) {
        const Ref<TOrderElement> v = NewLinesVoucher<TOrderElement>(SN, Lines, IOrderElement::InterfaceIID);
        v->Detail.Provider_IID = Provider_;
        return v;
    }
    Ref<TQuotationElement> NewQuotation(const QString& SN, const QList<TLine>& Lines, const TGUID& Cust = GUID_NULL) {
        const Ref<TQuotationElement> v = NewLinesVoucher<TQuotationElement>(SN, Lines, IQuotationElement::InterfaceIID);
        v->Detail.Cust_IID = Cust;
        return v;
    }
    template <class T> Ref<T> ReadAs(const TGUID& IID) { return Book->OLE().GetElement<T>(IID); }
    // The captions of the voucher's page menu, separators as "-".
    static QStringList MenuOf(IContextMenuAble* Element) {
        QList<QAction*> items;
        Element->InitContextMenu(items, IHtmlAble::InterfaceIID);
        QStringList captions;
        for (QAction* item : items) captions << (item->isSeparator() ? u"-"_qs : item->text());
        qDeleteAll(items);
        return captions;
    }
    // Triggers the item of the voucher's page menu with that caption.
    static void RunMenu(IContextMenuAble* Element, const QString& Caption) {
        QList<QAction*> items;
        Element->InitContextMenu(items, IHtmlAble::InterfaceIID);
        for (QAction* item : items)
            if (item->text() == Caption) item->trigger();
        qDeleteAll(items);
    }
    // What the window shows.
    Ref<IInterface> Shown() { return Window->Route->Current(); }
};

} // namespace kv::test
