// The INSERTs of stock rows into RWareIn or RWareOut, the voucher's literals made once.
#include "product/Kv.IOSql.Builder.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QStringList>

namespace kv {

// Voucher is read only here and not kept, so later changes to the record do not reach the
// statements. Its WareIID, Frequency, Amount and PerPrice are ignored, because InsertSql takes
// those per line.
TIOSqlLines::TIOSqlLines(const Ref<ISqlDataConn>& DataConn, const TWareIORec& Voucher, const QString& TbName) {
    if (!DataConn) throw Exception(Format(u"%s: the statement needs a data connection", {TbName}));
    FMaker = DataConn->Get_SqlMaker();
    // The order is a contract with two other places: IID to PerPrice match the five values
    // InsertSql writes first, StoreRoomIID to VHref the twelve in FVoucherValues. A column added
    // or moved here must move there too, or values land under the wrong names.
    static const QStringList Names = {
        u"IID"_qs,          u"WareIID"_qs,  u"Frequency"_qs, u"Amount"_qs,     u"PerPrice"_qs,
        u"StoreRoomIID"_qs, u"OrganIID"_qs, u"OrganType"_qs, u"CatalogIID"_qs, u"VrDate"_qs,
        u"Comments"_qs,     u"VIID"_qs,     u"VTypeIID"_qs,  u"VDiscount"_qs,  u"VSN"_qs,
        u"VSummyXML"_qs,    u"VHref"_qs,
    };
    // The statement as TVelmSqlMaker::Build_InsertSql writes it, up to its first value: its
    // closing ");" taken off.
    FHead = TVelmSqlMaker::Build_InsertSql(TbName, Names, {});
    FHead.chop(2);
    const TWareIORec& r = Voucher;
    // The join leaves no comma after the last literal, so InsertSql can close the statement
    // straight after it.
    FVoucherValues = QStringList{FMaker->GUIDToSql(r.StoreRoomIID), FMaker->GUIDToSql(r.OrganIID),
                                 FMaker->IntToSql(r.OrganType),     FMaker->GUIDToSql(r.CatalogIID),
                                 FMaker->DateTimeToSql(r.VrDate),   FMaker->StrToSql(r.Comments),
                                 FMaker->GUIDToSql(r.VIID),         FMaker->GUIDToSql(r.VTypeIID),
                                 FMaker->CurrToSql(r.VDiscount),    FMaker->StrToSql(r.VSN),
                                 FMaker->StrToSql(r.VSummyXML),     FMaker->StrToSql(r.VHref)}
                         .join(u',');
}

// Changes no member, so one object can serve any number of lines, and the new GUID per call keeps
// two equal lines apart as rows.
QString TIOSqlLines::InsertSql(const TGUID& WareIID, int Frequency, Currency Amount, Currency PerPrice) const {
    // The line's literals, then the voucher's, which read as the last twelve values.
    QString sql;
    // The 200 is only room for the five line literals and the ending; a longer text still fits, at
    // the price of another allocation.
    sql.reserve(FHead.size() + FVoucherValues.size() + 200);
    sql += FHead;
    for (const QString& value :
         {FMaker->GUIDToSql(CreateRandomGUID()), FMaker->GUIDToSql(WareIID), FMaker->IntToSql(Frequency),
          FMaker->CurrToSql(Amount), FMaker->CurrToSql(PerPrice)}) {
        sql += value;
        // Every line value is followed by a comma, the fifth included, since the voucher's
        // literals always come next.
        sql += u',';
    }
    sql += FVoucherValues;
    sql += u");";
    return sql;
}

namespace {

// The one-row case goes through TIOSqlLines too, so single rows and voucher lines cannot differ in
// columns or literals.
QString InsertStockRow(const TIOSqlBuilder& b, const QString& TbName) {
    const TWareIORec& r = b.IORec;
    return TIOSqlLines(b.DataConn, r, TbName).InsertSql(r.WareIID, r.Frequency, r.Amount, r.PerPrice);
}

} // namespace

QString TIOSqlBuilder::InsertRWareInSql() const {
    return InsertStockRow(*this, QStringLiteral("RWareIn"));
}

QString TIOSqlBuilder::InsertRWareOutSql() const {
    return InsertStockRow(*this, QStringLiteral("RWareOut"));
}

} // namespace kv
