// The row statements of vouchers and base data, from the text builders and the book's dialect.
#include "elements/Sql.AccountBook.SqlMaker.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlMaker.h"

namespace kv {

namespace {

// The statements of one row of a table, shared by vouchers and base data.
struct TRowSql {
    const TGUID& IID;
    const QString& TbName;
    Ref<ISqlMaker> Maker;

    QString KeyWhere() const { return TVelmSqlMaker::WhereSql(QStringLiteral("IID"), Maker->GUIDToSql(IID)); }
    QString StatusSql(int Status) const {
        return TVelmSqlMaker::Build_updateSql(TbName,
                                              {QStringLiteral("Status"), QStringLiteral("ModifiedTime")},
                                              {Maker->IntToSql(Status), Maker->NowFunc()}, KeyWhere());
    }
    QString ExistCountSql() const { return TVelmSqlMaker::SelectCntSql(TbName, KeyWhere()); }
    QString ExistCountAndNowSql() const {
        return TVelmSqlMaker::SelectOneRowSql(QStringLiteral("Count(1),") + Maker->NowFunc() + QStringLiteral(",Max(ModifiedTime)"),
                                               TbName, KeyWhere());
    }
    QString MarkSql(TDateTime Mark) const {
        return TVelmSqlMaker::Build_updateSql(TbName, {QStringLiteral("ModifiedTime")}, {Maker->DateTimeToSql(Mark)},
                                              KeyWhere());
    }
    QString DirtySql(TDateTime ModifiedTime) const {
        return TVelmSqlMaker::SelectCntSql(
            TbName, QStringList{KeyWhere(), TVelmSqlMaker::WhereSql(QStringLiteral("ModifiedTime"),
                                                                    Maker->DateTimeToSql(ModifiedTime))});
    }
    QString ReadSql(const QString& FdList) const {
        return TVelmSqlMaker::SelectOneRowSql(FdList, TbName, KeyWhere());
    }
    QString GuardSql(TDateTime ModifiedTime, const QString& Sign) const {
        return TVelmSqlMaker::SelectOneRowSql(
            QStringLiteral("row_as_read(Count(1),") + Maker->StrToSql(Sign) + QLatin1Char(')'), TbName,
            QStringList{KeyWhere(),
                        TVelmSqlMaker::WhereSql(QStringLiteral("ModifiedTime"), Maker->DateTimeToSql(ModifiedTime))});
    }
};

TRowSql RowSql(const TGUID& IID, const QString& TbName, const Ref<ISqlDataConn>& Conn) {
    Q_ASSERT(Conn);
    return TRowSql{IID, TbName, Conn->Get_SqlMaker()};
}

} // namespace

QString TVrCmdSqlMaker::InvalidSql() {
    return RowSql(VIID, VrTbName, SqlDataConn).StatusSql(-5);
}

QString TVrCmdSqlMaker::RecheckSql() {
    return RowSql(VIID, VrTbName, SqlDataConn).StatusSql(1);
}

QString TVrCmdSqlMaker::UncheckSql() {
    return RowSql(VIID, VrTbName, SqlDataConn).StatusSql(0);
}

QString TVrCmdSqlMaker::ExistCountSql() {
    return RowSql(VIID, VrTbName, SqlDataConn).ExistCountSql();
}

QString TVrCmdSqlMaker::ExistCountAndNowSql() {
    return RowSql(VIID, VrTbName, SqlDataConn).ExistCountAndNowSql();
}

QString TVrCmdSqlMaker::MarkSql(TDateTime Mark) {
    return RowSql(VIID, VrTbName, SqlDataConn).MarkSql(Mark);
}

QString TVrCmdSqlMaker::DirtySql(TDateTime ModifiedTime) {
    return RowSql(VIID, VrTbName, SqlDataConn).DirtySql(ModifiedTime);
}

QString TVrCmdSqlMaker::GuardSql(TDateTime ModifiedTime, const QString& Sign) {
    return RowSql(VIID, VrTbName, SqlDataConn).GuardSql(ModifiedTime, Sign);
}

QString TVrCmdSqlMaker::ReadSql(const QString& FdList) {
    return RowSql(VIID, VrTbName, SqlDataConn).ReadSql(FdList);
}

QString TBeCmdSqlMaker::DeleteSql() {
    const TRowSql row = RowSql(BIID, TbName, SqlDataConn);
    return TVelmSqlMaker::Build_DelSql(TbName, row.KeyWhere());
}

QString TBeCmdSqlMaker::EnableSql() {
    return RowSql(BIID, TbName, SqlDataConn).StatusSql(0);
}

QString TBeCmdSqlMaker::DisableSql() {
    return RowSql(BIID, TbName, SqlDataConn).StatusSql(-1);
}

QString TBeCmdSqlMaker::ExistCountSql() {
    return RowSql(BIID, TbName, SqlDataConn).ExistCountSql();
}

QString TBeCmdSqlMaker::ExistCountAndNowSql() {
    return RowSql(BIID, TbName, SqlDataConn).ExistCountAndNowSql();
}

QString TBeCmdSqlMaker::MarkSql(TDateTime Mark) {
    return RowSql(BIID, TbName, SqlDataConn).MarkSql(Mark);
}

QString TBeCmdSqlMaker::DirtySql(TDateTime ModifiedTime) {
    return RowSql(BIID, TbName, SqlDataConn).DirtySql(ModifiedTime);
}

QString TBeCmdSqlMaker::GuardSql(TDateTime ModifiedTime, const QString& Sign) {
    return RowSql(BIID, TbName, SqlDataConn).GuardSql(ModifiedTime, Sign);
}

QString TBeCmdSqlMaker::ReadSql(const QString& FdList) {
    return RowSql(BIID, TbName, SqlDataConn).ReadSql(FdList);
}

} // namespace kv
