// A partner's account statement ("往来对帐单"): the opening row, then every valid voucher that
// raised what the partner owes or is owed and every valid payment or receipt, by date, each
// with the balance after it. The statement base and the row template serve the customer's twin
// too (B.Cust.CA); this unit holds the provider's statement and its rows.
#pragma once

#include "accountbook/DataConn.h"
#include "basedata/B.Partner.def.h"
#include "elements/Sql.DbListItemCollection.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "vouchers/Vr.WarePayMoney.h"

#include <QList>
#include <QString>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kv {

// A row of a statement: what orders it and carries the balance from row to row.
class IIndexSNAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C7A94C65-3B62-4CCD-87A6-D54DDEF2C408}");
    // The voucher type of the row's voucher; GUID_NULL for the opening row.
    virtual TGUID Get_VTypeIID() = 0;
    // The voucher date; 0 for the opening row.
    virtual TDateTime Get_VrDate() = 0;
    // The row's position, counted from 1.
    virtual void Set_IndexSN(int Value) = 0;
    virtual int Get_IndexSN() = 0;
    // The balance before the row.
    virtual void Set_PriorRemainAmount(Currency Value) = 0;
    // The balance after the row.
    virtual Currency Get_RemainAmount() = 0;
};

// The nine columns every row of a statement answers: captions, default visibility ("单据类型"
// and "往来单位" hidden) and styles; the number of a voucher row is a link to the voucher.
namespace castatement {
inline constexpr int ColumnCount = 9;
QString Caption(int Index);
int Priority(int Index);
uint32_t Style(int Index, bool VoucherRow);
} // namespace castatement

// The opening row: the partner's opening balance, nothing before it.
class TCAInitRow : public TLifeObject,
                   public virtual ISumAble,
                   public virtual IIndexSNAble,
                   public virtual IPriorityListItem {
public:
    struct TTexts {
        const char16_t* Date; // the "日期" cell
        const char16_t* Text; // "单据编号", "单据类型" and "摘要"
    };
    TCAInitRow(const TTexts& Texts, const TGUID& PartnerIID, QString PartnerName, Currency Opening)
        : FTexts(Texts), FPartnerIID(PartnerIID), FPartnerName(std::move(PartnerName)), FOpening(Opening) {}

    TGUID IID() override { return FPartnerIID; }
    Currency GetSum() override { return Currency() - FOpening; }
    TGUID Get_VTypeIID() override { return GUID_NULL; }
    TDateTime Get_VrDate() override { return {}; }
    void Set_IndexSN(int Value) override { FIndexSN = Value; }
    int Get_IndexSN() override { return FIndexSN; }
    void Set_PriorRemainAmount(Currency Value) override { FPrior = Value; }
    Currency Get_RemainAmount() override { return FOpening + FPrior; }
    int ColumnCount() override { return castatement::ColumnCount; }
    QString Columns(int Index) override { return castatement::Caption(Index); }
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return castatement::Priority(Index); }
    uint32_t ColumnStyle(int Index) override { return castatement::Style(Index, false); }

private:
    TTexts FTexts;
    TGUID FPartnerIID;
    QString FPartnerName;
    Currency FOpening;
    int FIndexSN = 0;
    Currency FPrior;
};

// A voucher of the partner as a statement row: the voucher element itself (its number links
// it) with the statement's nine columns before its five common ones. A row adds its amount to
// the balance when it is a debit (a purchase or sale) and takes it off when it is a credit (a
// payment or receipt).
template <class TVoucher> class TCAVoucherRow : public TVoucher, public virtual IIndexSNAble {
public:
    TGUID Get_VTypeIID() override { return this->Class_VtypeIID(); }
    TDateTime Get_VrDate() override { return this->GetVrDate(); }
    void Set_IndexSN(int Value) override { FIndexSN = Value; }
    int Get_IndexSN() override { return FIndexSN; }
    void Set_PriorRemainAmount(Currency Value) override { FPrior = Value; }
    Currency Get_RemainAmount() override { return IsDebit() ? FPrior + Amount() : FPrior - Amount(); }
    Currency GetSum() override { return IsDebit() ? Currency() - Amount() : Amount(); }

    int VrInfColumnCount() override { return castatement::ColumnCount; }
    QString VrInfColumns(int Index) override { return castatement::Caption(Index); }
    int VrInfColumnsPriority(int Index) override { return castatement::Priority(Index); }
    uint32_t VrInfColumnsStyle(int Index) override { return castatement::Style(Index, true); }
    Variant VrInfRichValues(int Index) override {
        return Index == 1 ? Variant(this->LiveInScope()) : Variant(QString());
    }
    Variant VrInfValues(int Index) override {
        switch (Index) {
        case 0: return Variant(this->GetVrDate());
        case 1: return Variant(this->GetSN());
        case 2: return Variant(KindName());
        case 3: return Variant(PartnerName());
        case 4: return Variant(Summary());
        case 5: return IsDebit() ? Variant(Amount()) : Variant(QString());
        case 6: return IsDebit() ? Variant(QString()) : Variant(Amount());
        case 7: return Variant(Get_RemainAmount());
        case 8: return Variant(Employee());
        default: return Variant(QString());
        }
    }

protected:
    virtual bool IsDebit() = 0;
    virtual Currency Amount() = 0;
    virtual QString KindName() = 0;
    virtual QString PartnerName() = 0;
    virtual QString Summary() = 0;
    virtual QString Employee() = 0;

private:
    int FIndexSN = 0;
    Currency FPrior;
};

// A purchase or sale: the voucher's amount is a debit.
template <class TVoucher> class TCAStockRow : public TCAVoucherRow<TVoucher> {
protected:
    bool IsDebit() override { return true; }
    Currency Amount() override { return this->Detail.WareAmount; }
    QString KindName() override { return InOutCatalogName(this->Detail.CatalogIID); }
    QString Summary() override { return this->Detail.WareSetSummary; }
    QString Employee() override { return this->Detail.EmployeeName; }
};

// A payment or receipt: the money is a credit.
template <class TVoucher> class TCAMoneyRow : public TCAVoucherRow<TVoucher> {
protected:
    bool IsDebit() override { return false; }
    Currency Amount() override { return this->Detail.Amount; }
    QString KindName() override { return this->TypeName(); }
    QString PartnerName() override { return CaptionOf(this->OrganElement().get()); }
    QString Summary() override { return this->Detail.PayStyle; }
    QString Employee() override { return this->Detail.EmployeeName; }
};

// Memory for the statements' reads in blocks of one size, mapped from the system apart from the
// heap, so that what a read keeps never stands in the way of the heap's own growth (the
// database's sorting grows there). A block freed goes back to a store the next read takes its
// blocks from while that store holds less than a few long reads need: a read then writes into
// memory it has written before, not into pages the system must hand out anew.
namespace cablocks {
inline constexpr size_t BlockSize = 65536; // bytes
struct TGiveBack {
    void operator()(std::byte* Block) const;
};
using TBlock = std::unique_ptr<std::byte[], TGiveBack>;
TBlock NewBlock();
} // namespace cablocks

// Values in blocks that never move: a long read never copies what it holds to grow.
template <class T> class TCABlocks {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t PerBlock = cablocks::BlockSize / sizeof(T);
    void Push(const T& Value) {
        if (FCount % PerBlock == 0) FBlocks.push_back(cablocks::NewBlock());
        std::memcpy(FBlocks.back().get() + FCount % PerBlock * sizeof(T), &Value, sizeof(T));
        ++FCount;
    }
    T operator[](size_t Index) const {
        T value;
        std::memcpy(&value, FBlocks[Index / PerBlock].get() + Index % PerBlock * sizeof(T), sizeof(T));
        return value;
    }
    size_t Size() const { return FCount; }

private:
    std::vector<cablocks::TBlock> FBlocks;
    size_t FCount = 0;
};

// The cells of one read, compact: a row is the values of its cells that are not Null, each in
// as few bytes as its type needs (a text's place in blocks of characters, a GUID's in the GUIDs
// kept once down a column), and its shape, the types of its cells, which the rows of a read
// share; so a long read makes no object and no value list per row and touches little memory.
// The values of a row come back as the read gave them.
class TCACells {
public:
    // False when a cell of the row gave a column its type or was not of its column's type:
    // such a row is one to check at once by making its row object.
    bool AddRow(const TSqlRow& Row);
    int Count() const { return int(FRowAt.Size()); }
    Variant Value(int Row, int Column) const;
    QList<Variant> Values(int Row) const;

private:
    enum TTag : uint8_t { tNull, tFalse, tTrue, tInt32, tInt64, tDouble, tCurrency, tDate, tText, tLongText, tGuid };
    static constexpr size_t TextBlock = cablocks::BlockSize / sizeof(char16_t); // a longer text is kept whole
    // The types of a row's cells and where each value lies in the row.
    struct TShape {
        std::string Tags; // a TTag a cell
        std::vector<uint16_t> At;
    };
    struct TRowAt {
        uint32_t Place; // the row's block and its place in it
        uint32_t Shape;
    };
    int FColumns = 0;
    std::vector<cablocks::TBlock> FData;
    size_t FDataUsed = cablocks::BlockSize; // in the last block
    TCABlocks<TRowAt> FRowAt;
    std::vector<TShape> FShapes;
    std::unordered_map<std::string, uint32_t> FShapeOf; // by its tags
    uint32_t FLastShape = 0;
    std::string FTags; // of the row being added
    TCABlocks<TGUID> FGuids;
    std::vector<uint32_t> FLastGuid; // of each column
    std::vector<cablocks::TBlock> FTexts;
    size_t FTextUsed = TextBlock; // in the last block
    std::vector<QString> FLongTexts;
    std::vector<TVarType> FKinds; // of each column: the type of its first value, Empty before
    bool FRowPlain = true;        // of the row being added: see AddRow

    struct TCell {
        TTag Tag;
        uint64_t Bits; // the value, or where its text or GUID is kept
    };
    TCell CellOf(const TSqlRow& Row, int Column);
    TCell CellOf(int Column, const Variant& Value);
    TCell Text(const QString& Text);
    TCell Guid(int Column, const TGUID& Value);
    static size_t SizeOf(uint8_t Tag) {
        // The bytes of a value by its tag, in the order of TTag.
        static constexpr uint8_t Sizes[] = {0, 0, 0, 4, 8, 8, 8, 8, 8, 4, 4};
        return Sizes[Tag];
    }
    // The shape of the row being added (FTags), kept once.
    uint32_t ShapeOfRow();
    // Where Text (shorter than a block) is kept: its block, place and length; 0 when empty.
    uint64_t KeepText(const QString& Text);
};

// The rows of a statement: the opening row, then the voucher rows in the order shown, each
// kept as its read's cells with the balance before it; a voucher's row object is made from
// its cells when the row is first asked for (a painted cell, a link) and kept with the read.
// An element added as it is stays as it is. Clear starts an empty read and leaves the former
// one to whoever holds it, so that a read that fails can show it again.
class TCARows : public TLifeObject, public virtual IInterfaceList {
public:
    using TNewRow = std::function<Ref<IIndexSNAble>(const QList<Variant>& Values)>;
    struct TSource {
        TCACells Cells; // newest first, as the query gives them
        TNewRow NewRow;
    };
    struct TContent {
        Ref<IIndexSNAble> Opening; // null before a read
        TSource Sources[2];        // the debits and the credits
        TCABlocks<uint32_t> Order;   // after the opening: the source (top bit) and its row
        TCABlocks<Currency> Prior;   // the balance before each of them
        Currency Closing;            // the balance after the last
        std::unordered_map<size_t, Ref<IInterface>> Made;
        std::vector<Ref<IInterface>> Added;
    };
    using TShown = std::shared_ptr<TContent>;
    static constexpr uint32_t CreditBit = 0x80000000u;

    int Count() override;
    Ref<IInterface> Get(int index) override;
    int Add(const Ref<IInterface>& item) override;
    void Clear() override;
    // The sum of the rows' sums: minus the closing balance, and the sums of the added.
    Currency Sum();
    TShown Shown() const { return FContent; }
    void Show(TShown Content) { FContent = std::move(Content); }

private:
    TShown FContent = std::make_shared<TContent>();
};

// The statement of one partner. A read asks the partner for its opening balance and reads its
// debit vouchers, then its credit vouchers (each query with its count and progress task), puts
// both in date order (a debit before a credit of the same day), puts the opening row first and
// carries the balance through the rows.
// Invariants:
//  1. Every read makes new rows: the balance is that of the book at the time of the read.
//  2. A balance is shown only over complete reads: a read that fails raises its error and
//     keeps the rows shown before; a read the user stops leaves the list empty and answers 1.
//  3. The last row's balance is opening + debit vouchers - credit vouchers.
//  4. The list's total is that of its rows, worked out without making their objects.
class TPartnerCACollection : public TDBListItemCollection, public virtual IViewElement2, public virtual ISumAble {
public:
    TPartnerCACollection();
    // "<partner>往来对帐单"; "往来对帐" without a partner.
    QString Caption() override;
    int ViewBy() override { return 2; }
    Currency GetSum() override { return FRows->Sum(); }
    // ISumAble while the first row answers it, from the statement itself.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

protected:
    // One of the two reads: its progress task, saved query and column list, the partner's
    // and the amount's columns in it, and the row it makes of a record.
    struct TCARead {
        QString TaskName;
        QString Table;
        QString Columns;
        QString PartnerColumn;
        QString AmountColumn;
        TCARows::TNewRow NewRow;
    };
    virtual QString PartnerName() = 0; // empty without a partner
    virtual TGUID PartnerIID() = 0;
    virtual bool HasPartner() = 0;
    virtual TCARead DebitRead() = 0;
    virtual TCARead CreditRead() = 0;
    virtual Ref<IIndexSNAble> NewInitRow() = 0;

    // A read that fails shows the rows of the read before again.
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;

    // The maker of voucher rows of class R from a record, bound to the statement's book.
    template <class R> TCARows::TNewRow VoucherRows() {
        return [book = Get_AccountBook()](const QList<Variant>& Values) {
            const Ref<R> row = MakeRef<R>();
            row->Set_AccountBook(book.get());
            row->LoadVArry(Values);
            return Ref<IIndexSNAble>(row.get());
        };
    }

private:
    Ref<TCARows> FRows;

    // The cells of the read, newest first as the query gives them; raises on failure; false
    // when the user stopped.
    bool Read(const TCARead& Source, IProgressTaskCallback* PtaskCB, TCACells& Cells);
};

// The bar of a partner's statement or ledger: the partner (a link to it), "总账" and "往来" (the
// page shown is a text, the other a link while OtherAllowed), then "配件" and "入库" (a
// provider's) or "出库" (a customer's) while the user holds a right on those vouchers and their
// pages are made. Every target is made when followed, on the book given.
struct TPartnerBar {
    enum TPage { Ledger, Statement };
    Ref<IInterface> Partner; // IProviderElement2 or ICustElement2
    Ref<ISqlAccountBookElement> Book;
    TPage Current = Statement;
    bool OtherAllowed = true;

    int Build(IInterfaceList* Navlinks) const;
};

// ---- The provider's statement

class TInitProviderElement : public TCAInitRow {
public:
    explicit TInitProviderElement(IProviderElement2* Provider);
};

class TCAInStoreRoomElement : public TCAStockRow<TInStoreRoomElement> {
protected:
    QString PartnerName() override { return CaptionOf(Get_ProviderElement().get()); }
};

class TCAWarePayMoneyElement : public TCAMoneyRow<TWarePayMoneyElement> {};

class TProviderCACollection : public TPartnerCACollection {
public:
    Ref<IProviderElement2> FProviderELement;

    // The provider, "总账" (with the report right), "往来", then "配件" and "入库" (with a right
    // on in-store vouchers); 1.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString PartnerName() override;
    TGUID PartnerIID() override;
    bool HasPartner() override { return bool(FProviderELement); }
    TCARead DebitRead() override;
    TCARead CreditRead() override;
    Ref<IIndexSNAble> NewInitRow() override;
};

} // namespace kv
