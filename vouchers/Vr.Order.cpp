// The purchase order: storage, page, menu, list rows and the in-store draft it generates.
#include "vouchers/Vr.Order.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "elements/Velm.Element.def.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "vouchers/Vr.Order.EditContext.h"

namespace kv {

// Presents one purchase order from its stored record Detail: as an HTML page, as printed and
// exported text, and as list and search cells. The provider and the ware lines are not part of
// that output directly; Get_ProviderElement and Get_WareCellset resolve them from the IID and line
// text in Detail, and the other methods go through these two. The context menu adds the path
// onward, where GenerateInStore turns the order into an in-store draft.
Ref<IObjEditContext> TOrderElement::Class_EditContext() { return MakeRef<TOrderEditContext>(); }
Ref<IObjAppendContext> TOrderElement::Class_AppendContext() { return MakeRef<TOrderAppendContext>(); }

// The lookup needs an account book that supports IKvAccountBookElement; without one the result is
// null, so callers test the provider before using it.
Ref<IProviderElement> TOrderElement::Get_ProviderElement() {
    return CachedElement(FProvider, Detail.Provider_IID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetProviderElement(IID) : Ref<IProviderElement>();
    });
}

Ref<IInterface> TOrderElement::Get_WareCellset() {
    return FWareCellset.Get(KvBook().get(), static_cast<IVoucherElement*>(this), Detail.WareSetXML,
                            IOrderElement::InterfaceIID, GUID_NULL);
}

// Asks the book for a rowset on every call and keeps none here, unlike Get_WareCellset, whose list
// stays with the order. Null without a book.
Ref<IInterface> TOrderElement::WareToRowset() {
    const Ref<IKvAccountBookElement> book = KvBook();
    return book ? book->NewWareRowset(Detail.WareSetXML, IOrderElement::InterfaceIID) : Ref<IInterface>();
}

QStringList TOrderElement::Init_ToStations() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), QString::fromUtf16(OrderTbName), u"ToStation"_qs);
}

// The page is filled only if the ware lines can render themselves as HTML; otherwise the result is
// the reply logs alone. Without a program the template text is empty.
QString TOrderElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(u"Order"_qs) : QString();
    QString text;
    if (const Ref<IHtmlAble> lines = Supports<IHtmlAble>(Get_WareCellset())) {
        QString lineHtml;
        lines->HtmlValue(nullptr, lineHtml);
        const Ref<IHrefElement> provider = Supports<IHrefElement>(Get_ProviderElement());
        // The brackets appear only with a phone: name "A" and phone "123" give "A(123)", while an
        // empty phone gives "A" rather than "A()".
        const QString consignee = Detail.Linkman_Phone.isEmpty()
                                      ? Detail.Linkman_Name
                                      : Format(u"%s(%s)", {Detail.Linkman_Name, Detail.Linkman_Phone});
        // The arguments follow the template's order. The eighth is empty on purpose of position:
        // it keeps the line HTML ninth. Plain texts are escaped here, whereas the foot, the
        // provider link and the lines are already markup and go in as they are.
        text = Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                             GetComments().toHtmlEscaped(), GetFootHtml(),
                             provider ? provider->Get_HrefText() : QString(), consignee.toHtmlEscaped(),
                             Detail.TranportStyle.toHtmlEscaped(), QString(), lineHtml});
    }
    return text + GetVReplyHtml();
}

HRESULT TOrderElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    TKvPeriodVoucher::InitContextMenu(Items, UIGUID);
    Items.append(NewSeparatorItem());
    if (UIGUID == IPaperWMF::InterfaceIID) {
        PaperViewMenu(Items, this, Get_WareCellset());
    } else if (UIGUID == IHtmlAble::InterfaceIID) {
        // The menu action holds its own reference, so the order stays alive until the action is
        // gone, even if the list or page lets go of it first.
        const Ref<TOrderElement> self(this);
        Items.append(TMenuMaker{u"生成配件入库单(&A)..."_qs, [self](QObject*) { self->GenerateInStore(); }}.Build());
        Items.append(NewSeparatorItem());
        AppendWareListMenu(Items, Get_WareCellset(), this);
    }
    return S_OK;
}

// The provider has to be in the draft before MakeVoucherFrom, because that call opens the dialog
// on the draft as it then stands.
HRESULT TOrderElement::GenerateInStore() {
    const Ref<TAdVInStoreRoomElement> draft = NewVoucherFrom<TAdVInStoreRoomElement>(this, Detail, -1);
    draft->Detail.Provider_IID = Detail.Provider_IID;
    return MakeVoucherFrom(this, draft.get(), u"生成入库单"_qs);
}

// ---- Printing

TPageVoucherText TOrderElement::PageText() {
    const Ref<IProviderElement> provider = Get_ProviderElement();
    TPageVoucherText text;
    text.Title = LayerTitle(PrintLayerdetail());
    // Each head line pairs its texts with as many layout codes, six and six here, two and two for
    // the consignee lines below; a text added to a line needs its code too.
    text.Head << TPageHeadLine{{u"供应商:"_qs, CaptionOf(provider.get()), u"日期:"_qs,
                                FormatDateTime(u"dddddd", GetVrDate()), u"单号:"_qs, GetSN()},
                               {4, 2, 0x100004, 2, 0x200004, 2}};
    const std::pair<const char16_t*, QString> consignee[] = {{u"收货人: ", Detail.Linkman_Name},
                                                             {u"地 址: ", Detail.Address},
                                                             {u"电 话: ", Detail.Linkman_Phone},
                                                             {u"邮 编: ", Detail.Zip},
                                                             {u"到 站: ", Detail.ToStation}};
    // Every consignee entry gets its own line, in array order, and an empty value still prints its
    // label.
    for (const auto& [label, value] : consignee) text.Head << TPageHeadLine{{QString::fromUtf16(label), value}, {4, 2}};
    text.Closing = PageTotalsText(1.0f, QString(), Detail.WareAmount);
    text.Comments = GetComments();
    return text;
}

TPageVoucherExport TOrderElement::ExportText() {
    const Ref<IProviderElement> provider = Get_ProviderElement();
    // Every row has six cells. The empty strings are placeholders that keep the right-hand label
    // and value in the fifth and sixth cells, so dropping one would shift that pair to the left.
    return {u"配件订购单"_qs,
            {{u"供货商:"_qs, CaptionOf(provider.get()), PhoneOf(provider.get()), QString(), u"单号:"_qs, GetSN()},
             {u"收货人"_qs, Detail.Linkman_Name, Detail.Linkman_Phone, QString(), u"日期:"_qs,
              FormatDateTime(u"ddddd", GetVrDate())},
             {u"收货地址"_qs, Detail.Address, QString(), QString(), u"预计到货:"_qs,
              FormatDateTime(u"ddddd", Detail.Plandate)},
             {u"运输方式"_qs, Detail.TranportStyle, QString(), QString(), u"到站:"_qs, Detail.ToStation}}};
}

// ---- List and search rows

QString TOrderElement::VrInfColumns(int Index) {
    // A caption's position is its column number, shared with VrInfValues, VrInfColumnsStyle and
    // VrInfColumnsPriority. A new column also changes the bound 14 below and VrInfColumnCount.
    static const char16_t* const Captions[] = {u"单号",     u"供货商",   u"联系人",   u"联系电话", u"地址",
                                               u"邮编",     u"电子邮件", u"配件数量", u"配件清单", u"运输方式",
                                               u"到站",     u"预期到货", u"订购日期", u"备注"};
    return Index >= 0 && Index < 14 ? QString::fromUtf16(Captions[Index]) : QString();
}

// The expected arrival, column 11, stays text because VrInfValues returns it already formatted;
// the order date, column 12, is returned as a date value and so is styled as one.
uint32_t TOrderElement::VrInfColumnsStyle(int Index) {
    switch (Index) {
    case 7:
        return ecsNumber;
    case 12:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TOrderElement::VrInfValues(int Index) {
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1: {
        const Ref<IProviderElement> provider = Get_ProviderElement();
        return Variant(provider ? provider->Caption() : QString());
    }
    case 2:
        return Variant(Detail.Linkman_Name);
    case 3:
        return Variant(Detail.Linkman_Phone);
    case 4:
        return Variant(Detail.Address);
    case 5:
        return Variant(Detail.Zip);
    case 6:
        return Variant(Detail.EMail);
    case 7:
        return Variant(Detail.WareNumber);
    case 8:
        return Variant(Detail.WareSetSummary);
    case 9:
        return Variant(Detail.TranportStyle);
    case 10:
        return Variant(Detail.ToStation);
    case 11:
        return Variant(FormatDateTime(u"ddddd", Detail.Plandate));
    case 12:
        return Variant(GetVrDate());
    case 13:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

// The shared search row answers first from provider, line summary and amount; an index for which
// it holds no value falls through to the base voucher.
Variant TOrderElement::SearchValues(int Index) {
    if (const auto value = TSearchRowValues{Get_ProviderElement(), QString(), Detail.WareSetSummary, Detail.WareAmount}.Value(Index))
        return *value;
    return TKvPeriodVoucher::SearchValues(Index);
}

} // namespace kv
