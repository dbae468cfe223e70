// The product's rights items: captions, groups and operations of the 24 guarded kinds; the rules
// of the table of users and their check.
#include "accountbook/Kv.Authority.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/Sql.SessionRules.h"
#include "core/SysUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace kv {

namespace {

// These name the last field of each row below. Always makes IsUsed answer true whatever rights are
// held; ByMask leaves the answer to TAuthorityElement::IsUsed.
constexpr bool Always = true;
constexpr bool ByMask = false;

// Indexed like KvAuthorityIIDs.
const std::array<TKvAuthorityInfo, 24>& Infos() {
    // A string's place in its list is its bit number, and the questions in TKvPower ask by that
    // number. New operations therefore go at the end: one put in the middle would shift the
    // meaning of every later bit, in those questions and in rights already written.
    static const QStringList VoucherOps = {u"查阅"_qs, u"新建"_qs, u"编辑"_qs,
                                           u"作废"_qs, u"复核"_qs, u"反核"_qs};
    // Six operations like the vouchers, but bits 3 to 5 mean other things here (delete, view
    // disabled, bulk import), so a mask cannot be carried over from a voucher item to a base-data
    // item.
    static const QStringList BaseDataOps = {u"查阅"_qs, u"新建"_qs,     u"编辑(禁启用)"_qs,
                                            u"删除"_qs, u"查看禁用"_qs, u"批量导入"_qs};
    // Built once, on the first call. Row N describes the kind at KvAuthorityIIDs[N], so both lists
    // must be reordered together. A surplus row does not compile, but a missing one does: the rows
    // after it move up by one and the last item is left with empty captions.
    static const std::array<TKvAuthorityInfo, 24> infos = {{
        {u"销价查看"_qs, u"业务部"_qs, {u"零售价"_qs, u"批发价"_qs, u"实际销价"_qs}, Always},
        {u"出库规则"_qs, u"业务部"_qs, {u"允许负库存"_qs}, Always},
        {u"销售报价单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"配件出库单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"出库结算"_qs, u"销售管理"_qs, {u"现结"_qs, u"弃结"_qs, u"调价"_qs}, ByMask},
        {u"配件收款单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"配件调拨单"_qs, u"物流管理"_qs, VoucherOps, ByMask},
        {u"进价查看"_qs,
         u"业务部"_qs,
         {u"参考进价"_qs, u"实际进价"_qs, u"期间成本"_qs, u"调拨价"_qs},
         ByMask},
        {u"配件订购单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"配件入库单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"配件付款单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"库存管理"_qs, u"业务部"_qs, {u"查阅"_qs, u"报溢(损)"_qs}, ByMask},
        {u"报表"_qs, u"业务部"_qs, {u"应收报表"_qs, u"应付报表"_qs}, ByMask},
        {u"本公司信息"_qs, u"业务部"_qs, {u"编辑"_qs}, Always},
        {u"配件目录"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"供货商"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"客户"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"库房"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"联系人"_qs, u"业务部"_qs, BaseDataOps, ByMask},
        {u"资金账户"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"账户"_qs,
         u"权限管理"_qs,
         {u"查阅"_qs, u"新增"_qs, u"修改权限(停启用)"_qs, u"修改密码"_qs, u"删除"_qs},
         ByMask},
        {u"月度结帐"_qs, u"月度结帐"_qs, {u"查阅"_qs, u"月结"_qs, u"反结"_qs}, ByMask},
        {u"帐套工具"_qs, u"帐户管理"_qs, {u"帐套重建"_qs}, ByMask},
        {u"登陆"_qs, u"帐户管理"_qs, {u"日志查阅"_qs, u"空密码登陆"_qs}, ByMask},
    }};
    return infos;
}

// N is a template argument, so the items cannot be made in a runtime loop; the pack expands to
// TKvAuthorityElement<0>, <1> and so on. A braced list is evaluated from left to right, which
// keeps the order of KvAuthorityIIDs.
template <int... N> TAuthorityElements NewItems(std::integer_sequence<int, N...>) {
    return {Ref<IAuthorityELement>(new TKvAuthorityElement<N>)...};
}

} // namespace

const TKvAuthorityInfo& KvAuthorityInfo(int N) {
    // N must be 0 to 23. The assertion tests this in debug builds only, and the array access after
    // it has no check of its own.
    Q_ASSERT_X(N >= 0 && N < int(KvAuthorityIIDs.size()), "KvAuthorityInfo", "a product item");
    return Infos()[size_t(N)];
}

TAuthorityElements NewKvAuthorityElements() {
    // The length comes from KvAuthorityIIDs itself, so a GUID added there gets its element without
    // a change here.
    return NewItems(std::make_integer_sequence<int, int(KvAuthorityIIDs.size())>());
}

TAccountsRights AccountsRightsOf(const TAuthorityElements& Items) {
    const TGUID accounts = TMD5AccountAuthorityElement::ClassIID;
    // The enum's value is passed as the bit number, so TAccountsOp must stay in step with the
    // operations of row 20 above: ResetPassword is 3 and "修改密码" stands at index 3.
    const auto has = [&](TAccountsOp Op) { return AuthorityHasPower(Items, accounts, int(Op)); };
    TAccountsRights rights;
    rights.MayView = has(TAccountsOp::View);
    rights.MayAdd = has(TAccountsOp::Add);
    rights.MayChangeRights = has(TAccountsOp::ChangeRights);
    rights.MayResetPassword = has(TAccountsOp::ResetPassword);
    rights.MayDelete = has(TAccountsOp::Delete);
    return rights;
}

TAccountsRights AccountsRightsOf(const QString& PowerXML) {
    // The text is loaded into items made for this call alone, so neither the logged-in user's
    // rights nor an earlier text can show through in the answer.
    const TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(PowerXML, items);
    return AccountsRightsOf(items);
}

bool KeepsAccountManagement(const QString& PowerXML) {
    const TAccountsRights rights = AccountsRightsOf(PowerXML);
    // Both bits are needed, 0 and 2. Adding, resetting passwords and deleting are not asked for,
    // since a holder of ChangeRights can grant them again.
    return rights.MayView && rights.MayChangeRights;
}

QString BuiltInKeepsManagementText(const QString& UserName) {
    return Format(u"系统内置用户%s必须保留账户的查阅和修改权限(停启用)，否则将无人能够管理用户", {UserName});
}

QString UserTableColumnRule(const QString& Column) {
    // Column names arrive in any case, so the names compared below must all be written in lower
    // case.
    const QString column = Column.toLower();
    const auto date = [](const char16_t* caption) {
        return Format(u"%s必须为空或是“yyyy-mm-dd hh:nn:ss”格式的日期时间文本，且是日历上有的日期", {QString::fromUtf16(caption)});
    };
    const auto text = [](const char16_t* caption) {
        // The bound is shown in KB: 65536 / 1024 gives 64. UserTextBytes should stay a multiple of
        // 1024, or the division would show less than the real limit.
        return Format(u"%s必须为空或是不超过%dKB的文本", {QString::fromUtf16(caption), UserTextBytes / 1024});
    };
    if (column == u"iid") return u"标识必须是“{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}”格式(大写)的GUID文本"_qs;
    if (column == u"username")
        return Format(u"用户名必须是1至%d个字符的文本，首尾不能有空白或不可见的字符，也不能含有控制字符", {UserNameChars});
    if (column == u"nikename") return Format(u"使用者姓名必须为空或是不超过%d个字符的文本", {UserNameChars});
    if (column == u"status") return u"状态只能是启用(0)或禁用(-1)"_qs;
    if (column == u"md5passwrd") return u"密码必须是程序生成的密码摘要(32位小写十六进制文本)"_qs;
    if (column == u"arangeset") return u"范围设置必须是整数"_qs;
    if (column == u"linkman_iid") return u"联系人必须为空或是“{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}”格式(大写)的GUID文本"_qs;
    if (column == u"establishtime") return date(u"建立时间");
    if (column == u"modifiedtime") return date(u"修改时间");
    if (column == u"lastonlinetime") return date(u"最后登录时间");
    if (column == u"comments") return text(u"备注");
    if (column == u"authorityxml") return text(u"权限");
    if (column == u"arangexml") return text(u"权限范围");
    // A column without a rule gives an empty text, which a caller can test for.
    return {};
}

// Most cases only choose a template with a single %s, which the last line fills with the user
// name. Cases whose text needs something else return at once. The switch has no default, so a
// compiler can warn when a new rule is left without its text.
QString UserTableRefusal(TUserTableRule Rule, const QString& UserName, const QString& Column) {
    const char16_t* text = u"";
    switch (Rule) {
    case TUserTableRule::Identity:
        text = u"用户%s的标识不能更改，也不能在一次操作中删除后重新建立";
        break;
    case TUserTableRule::KeyUsed:
        text = u"用户%s的标识已被其他用户使用，不能重复";
        break;
    case TUserTableRule::Renamed:
        text = u"用户%s的用户名不能更改";
        break;
    case TUserTableRule::NameUsed:
        text = u"用户名%s已被其他用户使用，不能重复";
        break;
    case TUserTableRule::StatusValue:
        text = u"用户%s的状态只能是启用或禁用";
        break;
    case TUserTableRule::ValueShape:
        // The column's rule is the second half of the sentence. For user "Li" and column
        // "NikeName" the result is 用户“Li”的使用者姓名必须为空或是不超过50个字符的文本.
        return Format(u"用户“%s”的%s", {UserName, UserTableColumnRule(Column)});
    case TUserTableRule::OthersLogin:
        text = u"用户%s的最后登录时间只能由其本人登录时记录";
        break;
    case TUserTableRule::NoAdd:
        text = u"没有新增账户的权限，不能建立用户%s";
        break;
    case TUserTableRule::RightsBeyond:
        text = u"不能授予新用户%s自己没有的权限";
        break;
    case TUserTableRule::NoChangeRights:
        text = u"没有修改权限(停启用)的权限，不能修改用户%s的权限或资料";
        break;
    case TUserTableRule::NoChangeStatus:
        text = u"没有修改权限(停启用)的权限，不能启用或禁用用户%s";
        break;
    case TUserTableRule::NoResetPassword:
        text = u"没有修改密码的权限，不能修改用户%s的密码";
        break;
    case TUserTableRule::NoDelete:
        text = u"没有删除账户的权限，不能删除用户%s";
        break;
    case TUserTableRule::BuiltInDeleted:
        text = u"系统内置用户%s不能删除或重建";
        break;
    case TUserTableRule::BuiltInRenamed:
        text = u"系统内置用户%s不能改名";
        break;
    case TUserTableRule::BuiltInDisabled:
        text = u"系统内置用户%s不能禁用";
        break;
    case TUserTableRule::BuiltInManagement:
        return BuiltInKeepsManagementText(UserName);
    case TUserTableRule::BuiltInRestored:
        text = u"系统内置用户%s只能由拥有修改权限(停启用)的用户完整地恢复";
        break;
    case TUserTableRule::Restructured:
        // This rule concerns the whole table, so UserName is ignored.
        return u"用户表(Audit)的结构不能更改，也不能删除或重建"_qs;
    }
    return Format(text, {UserName});
}

namespace {

TUserStatus StatusOfNumber(double Number) {
    // The comparison is exact: 0 and 0.0 are enabled, -1 and -1.0 disabled, while 1, 0.5 or -2
    // give Other.
    return Number == 0 ? TUserStatus::Enabled : Number == -1 ? TUserStatus::Disabled : TUserStatus::Other;
}

} // namespace

TUserStatus UserStatusOf(const TTypedValue& Status) {
    // The storage type is tested before the text is parsed. A stored text "0" would otherwise
    // parse as the number 0 and count as enabled.
    if (Status.Type != TStorage::Integer && Status.Type != TStorage::Real) return TUserStatus::Other;
    bool number = false;
    // The number arrives as text, as ReadTypedRows delivers it: a real 0.0 comes as "0.0" and
    // still parses to 0.
    const double value = Status.Text.toDouble(&number);
    return number ? StatusOfNumber(value) : TUserStatus::Other;
}

TUserStatus UserStatusOf(const Variant& Status) {
    const TVarType type = Status.VarType();
    // Only the two number types are converted. A String "0" gives Other without being parsed,
    // which agrees with the overload above.
    return type == TVarType::Int64 || type == TVarType::Double ? StatusOfNumber(Status.ToDouble()) : TUserStatus::Other;
}

QString UserStatusSql(TUserStatus Status) {
    // The unary plus takes the column's type off the comparison: a column of text type would
    // compare a text "0" with 0 as text, and let in a user whose status is no number.
    switch (Status) {
    case TUserStatus::Enabled:
        return u"(+Status=0)"_qs;
    case TUserStatus::Disabled:
        return u"(+Status=-1)"_qs;
    case TUserStatus::Other:
        break;
    }
    // NULL needs its own test: "NULL in (0,-1)" is NULL, and so is its negation, so such a row
    // would match none of the three conditions. With the test, each row matches exactly one.
    return u"(Status is Null or not (+Status in (0,-1)))"_qs;
}

QString UserNameKey(const QString& UserName) {
    // Compatibility folding comes first, so a full-width "Ａ" becomes "A" and then "a". The key
    // serves for comparing; the name itself is kept as typed.
    return UserName.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

namespace {

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt): the characters a font
// shows as nothing, assigned or not.
constexpr std::pair<char32_t, char32_t> DefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// A character a name shows as nothing: a blank as Qt counts them, one Unicode ignores when it
// shows text, or the blank Braille pattern (a symbol drawn empty).
bool IsInvisible(char32_t c) {
    if (c == 0x2800 || QChar::isSpace(c)) return true;
    return std::any_of(std::begin(DefaultIgnorable), std::end(DefaultIgnorable),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

} // namespace

QString UserNameRefusal(const QString& UserName) {
    // Whole code points are tested, because a character above U+FFFF, such as the tags at U+E0000,
    // is two surrogates in a QString and neither half would match a range.
    const QList<uint> chars = UserName.toUcs4();
    // These categories are refused at any position. An ordinary space is in none of them, so "Li
    // Ming" passes, while " Li" fails the test of the ends below.
    const auto control = [](uint c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
    };
    // The empty test must stay first, since front() and back() need at least one character. The
    // length counts UTF-16 units, so a character above U+FFFF uses two of the 50.
    const bool shaped = !chars.isEmpty() && UserName.size() <= UserNameChars && !IsInvisible(chars.front()) &&
                        !IsInvisible(chars.back()) && std::none_of(chars.begin(), chars.end(), control);
    // An empty result means the name is accepted; anything else is the text to show.
    return shaped ? QString() : UserTableRefusal(TUserTableRule::ValueShape, UserName, u"UserName"_qs);
}

bool IsDigestForm(const QString& Text) {
    // Upper-case digits fail too. This tests the form alone, not whether the digest belongs to any
    // password.
    return Text.size() == 32 && std::all_of(Text.begin(), Text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString IIDKey(const QString& IIDText) {
    QString key = IIDText;
    for (QChar& c : key)
        if (c.unicode() < 128) c = c.toUpper();
    return key;
}

TTypedRows ReadTypedRows(TSqliteDb& Db, const QString& Table, const QString& Where) {
    // The checks' own reading of storage types, which no statement of the program asks for.
    const TUnobserved own;
    TTypedRows rows;
    QStringList names;
    {
        // "Where 0" returns no rows but still gives the column names. The block ends this cursor
        // before the real query starts. "main." keeps a temporary table of the same name from
        // being read instead.
        TSqliteCursor columns = Db.Query(QStringLiteral("select * From main.[%1] Where 0;").arg(Table));
        for (int i = 0; i < columns.ColumnCount(); ++i)
            names << columns.ColumnName(i);
    }
    QString select = QStringLiteral("select rowid");
    for (const QString& name : names) {
        // Each column yields two results, its storage type and its value as text. Appending ''
        // converts numbers to text inside SQLite and leaves NULL as NULL.
        select += QStringLiteral(", typeof([%1]), [%1]||''").arg(name);
        // The statement uses the stored name, the result its lower-case form, so
        // TTypedRows::Column must be asked in lower case.
        rows.Columns << name.toLower();
    }
    select += QStringLiteral(" From main.[%1]").arg(Table);
    // Where goes into the statement as it stands, so it must be a complete SQLite condition
    // without the keyword.
    if (!Where.isEmpty()) select += QStringLiteral(" Where ") + Where;
    // A fixed order lets two readings of a table be compared row by row.
    select += QStringLiteral(" order by rowid;");
    TSqliteCursor cursor = Db.Query(select);
    while (cursor.Next()) {
        TTypedRow row;
        row.RowId = cursor.Value(0).ToInt64();
        row.Values.reserve(names.size());
        for (int i = 0; i < names.size(); ++i) {
            TTypedValue value;
            // Result 0 is the rowid, so column i has its type at 1 + 2i and its text at 2 + 2i:
            // for i = 2 these are 5 and 6. A change to the select list above must change both.
            const QString type = cursor.ToString(1 + 2 * i);
            value.Type = type == u"integer" ? TStorage::Integer
                         : type == u"real"  ? TStorage::Real
                         : type == u"text"  ? TStorage::Text
                         : type == u"blob"  ? TStorage::Blob
                                            : TStorage::Null;
            // Text stays empty for NULL, so only Type tells a NULL from a stored empty text.
            if (value.Type != TStorage::Null) value.Text = cursor.ToString(2 + 2 * i);
            row.Values << std::move(value);
        }
        rows.Rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kv
