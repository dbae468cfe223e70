// The row statements of vouchers and base data, from the text builders and the book's dialect,
// and the reading of a save's batch for the values it sets in its row.
#include "elements/Sql.AccountBook.SqlMaker.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlMaker.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace kv {

namespace {

// Each index of a statement of the dialect that stands outside its literals and parentheses:
// quoted texts ('…', '' inside), dates (#…#), GUIDs ({guid {…}}) and anything in ( ). At
// answers false to stop.
void ForEachOutside(QStringView Text, const std::function<bool(qsizetype)>& At) {
    int depth = 0;
    QChar close; // the end of the quoted text or date the index is in; null outside one
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        if (!close.isNull()) {
            if (ch == close) close = QChar();
        } else if (ch == u'\'' || ch == u'#') {
            close = ch;
        } else if (ch == u'(' || ch == u'{') {
            ++depth;
        } else if (ch == u')' || ch == u'}') {
            --depth;
        } else if (depth == 0 && !At(i)) {
            return;
        }
    }
}

// The pieces of Text between the separators outside its literals, trimmed.
QList<QStringView> SplitOutside(QStringView Text, QChar Separator) {
    QList<QStringView> pieces;
    qsizetype from = 0;
    ForEachOutside(Text, [&](qsizetype i) {
        if (Text[i] == Separator) {
            pieces << Text.mid(from, i - from).trimmed();
            from = i + 1;
        }
        return true;
    });
    pieces << Text.mid(from).trimmed();
    return pieces;
}

// Where the keyword Word stands first in Text outside its literals; -1 when nowhere.
qsizetype KeywordOutside(QStringView Text, QStringView Word) {
    const auto inWord = [](QChar Ch) { return Ch.isLetterOrNumber() || Ch == u'_'; };
    qsizetype found = -1;
    ForEachOutside(Text, [&](qsizetype i) {
        const qsizetype end = i + Word.size();
        if (!Text.mid(i).startsWith(Word, Qt::CaseInsensitive) || (i > 0 && inWord(Text[i - 1])) ||
            (end < Text.size() && inWord(Text[end])))
            return true;
        found = i;
        return false;
    });
    return found;
}

// A name or a key compared as the book compares it: without brackets and spaces, in any case.
QString Plain(QStringView Text) {
    QString plain;
    for (const QChar ch : Text)
        if (!ch.isSpace() && ch != u'[' && ch != u']') plain += ch.toLower();
    return plain;
}

// What the statements of a batch leave in one row of a table (the row under IID=Key): for each
// column, in the order first set, the condition its last value meets; empty where a statement
// may have set it to a value the text does not tell.
class TRowValues {
public:
    TRowValues(const QString& TbName, const QString& Key)
        : FTable(Plain(TbName)), FKeyWhere(Plain(u"IID="_qs + Key)), FKey(Plain(Key)) {}

    void Read(const QString& Statement) {
        static const QRegularExpression update(u"^update\\s+(\\S+)\\s+set\\s"_qs,
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression insert(u"^insert\\s+into\\s+([^\\s(]+)\\s*\\(([^)]*)\\)\\s*values\\s*\\((.*)\\)$"_qs,
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        if (const QRegularExpressionMatch m = update.match(Statement); m.hasMatch()) {
            if (Plain(m.capturedView(1)) != FTable) return;
            const QStringView rest = QStringView(Statement).mid(m.capturedEnd(0));
            const qsizetype where = KeywordOutside(rest, u"where");
            // Only an update of this row alone tells what the row holds; one of another row
            // alone leaves it as it was.
            static const QRegularExpression oneRow(u"^iid=\\{guid\\{[0-9a-f-]+\\}\\}$"_qs);
            const QString on = where >= 0 ? Plain(rest.mid(where + 5)) : QString();
            const bool ours = on == FKeyWhere;
            if (!ours && oneRow.match(on).hasMatch()) return;
            for (const QStringView set : SplitOutside(where >= 0 ? rest.left(where) : rest, u',')) {
                const qsizetype is = set.indexOf(u'=');
                if (is > 0) Set(set.left(is), set.mid(is + 1).trimmed(), ours);
            }
            return;
        }
        if (const QRegularExpressionMatch m = insert.match(Statement); m.hasMatch()) {
            if (Plain(m.capturedView(1)) != FTable) return;
            const QList<QStringView> names = SplitOutside(m.capturedView(2), u',');
            const QList<QStringView> values = SplitOutside(m.capturedView(3), u',');
            bool ours = names.size() == values.size();
            if (ours) {
                const auto key = std::find_if(names.begin(), names.end(), [](QStringView Name) { return Plain(Name) == u"iid"; });
                ours = key != names.end() && Plain(values[key - names.begin()]) == FKey;
            }
            if (!ours) return; // another row of the table
            for (qsizetype i = 0; i < names.size(); ++i)
                Set(names[i], values[i], true);
        }
    }

    QStringList Conditions() const {
        QStringList conditions;
        for (const auto& [name, condition] : FColumns)
            if (!condition.isEmpty()) conditions << condition;
        return conditions;
    }

private:
    // A column set to Value; Known: in this row for sure.
    void Set(QStringView Name, QStringView Value, bool Known) {
        static const QRegularExpression literal(
            u"^(?:'(?:[^']|'')*'|#[^#]*#|\\{guid \\{[0-9A-Fa-f-]+\\}\\}|[-+]?[0-9]+(?:\\.[0-9]+)?|null)$"_qs,
            QRegularExpression::CaseInsensitiveOption);
        const QString name = Plain(Name);
        // The mark, which the count compares itself.
        if (name == u"modifiedtime") return;
        QString condition;
        if (Known && literal.match(Value.toString()).hasMatch())
            condition = Name.trimmed().toString() +
                        (Value.compare(u"null", Qt::CaseInsensitive) == 0 ? u" is null"_qs : u"="_qs + Value.toString());
        for (auto& [column, was] : FColumns)
            if (column == name) {
                was = condition;
                return;
            }
        FColumns.append({name, condition});
    }

    QString FTable;
    QString FKeyWhere;
    QString FKey;
    QList<std::pair<QString, QString>> FColumns;
};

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
    QString HeldSql(TDateTime Mark, const QString& Batch) const {
        const QString key = Maker->GUIDToSql(IID);
        TRowValues values(TbName, key);
        // The batch's statements stand before each CR CR LF.
        for (const QString& piece : Batch.split(u"\r\r\n"_qs)) {
            QString statement = piece.trimmed();
            if (statement.endsWith(u';')) statement.chop(1);
            values.Read(statement.trimmed());
        }
        return TVelmSqlMaker::SelectCntSql(
            TbName, QStringList{KeyWhere(), TVelmSqlMaker::WhereSql(QStringLiteral("ModifiedTime"), Maker->DateTimeToSql(Mark))} +
                        values.Conditions());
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

QString TVrCmdSqlMaker::HeldSql(TDateTime Mark, const QString& Batch) {
    return RowSql(VIID, VrTbName, SqlDataConn).HeldSql(Mark, Batch);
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

QString TBeCmdSqlMaker::HeldSql(TDateTime Mark, const QString& Batch) {
    return RowSql(BIID, TbName, SqlDataConn).HeldSql(Mark, Batch);
}

} // namespace kv
