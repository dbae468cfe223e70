// The option store: registry values and option-file sections with their defaults.
#include "core/Velm.Prog.option.h"

#include "core/Exception.h"
#include "core/IniFiles.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.upgradeAPI.ov.h"

namespace kv {

namespace {

// The section and key names below are the stored format, shared by readers and writers. Odd
// spellings such as "FmMainPostion" and "TastBar" belong to it: respelling one would leave
// settings already saved under the old name unread.
const QString UNCListSection = QStringLiteral("UNCList");
// Beside the known books: a hosted address reached over TLS is a key here, its value the
// certificate file it trusts besides the system's (empty: the system's only).
const QString UNCTlsSection = QStringLiteral("UNCTls");
const QString MainPositionSection = QStringLiteral("FmMainPostion");
const QString TaskBarSection = QStringLiteral("TastBar");
const QString NotifyViewSection = QStringLiteral("NotifyView");

const QString ServiceKey = QStringLiteral("Service");
const QString LoginKey = QStringLiteral("Login");
const QString AutoSNRuleKey = QStringLiteral("AutoSNRule");
const QString ColumnOptionKey = QStringLiteral("ColumnOption");
const QString HoldParamKey = QStringLiteral("HoldParam");
const QString PrintTitleKey = QStringLiteral("PrintTitle");
const QString DesktopKey = QStringLiteral("Desktop");
// The escaped backslash makes this a nested key, so the margins sit in "MarginMM" below
// "PrintOption".
const QString MarginKey = QStringLiteral("PrintOption\\MarginMM");
const QString BackKey = QStringLiteral("Back");
const QString UpdateKey = QStringLiteral("Update");

constexpr TRootKey HKCU = TRootKey::HKEY_CURRENT_USER;
// Only the update server is kept in the machine's hive; the store's other registry values belong
// to the current user.
constexpr TRootKey HKLM = TRootKey::HKEY_LOCAL_MACHINE;

} // namespace

// --- option file ---

// Known books are keyed by their address: paths differ by case on this system.
TIniFile TVelmIniOption::UNCList() const {
    return TIniFile(FInitFileName, Qt::CaseSensitive);
}

QString TVelmIniOption::Get_UNCList() {
    // The addresses are the keys of the section, so this list carries no titles; GetUNCInfo
    // fetches those one address at a time. Two books A and B come back as "A\r\nB", with no line
    // break at the end.
    return UNCList().ReadSection(UNCListSection).join(QStringLiteral("\r\n"));
}

// Answers true even for an address that is not in the list, which then gets an empty title, so the
// result cannot be used to test whether a book is known.
bool TVelmIniOption::GetUNCInfo(const QString& UNC, TUNCINFO& Info) {
    Info.UNC = UNC;
    Info.Title = UNCList().ReadString(UNCListSection, UNC, QString());
    return true;
}

bool TVelmIniOption::AddUNC(const TUNCINFO& Info) {
    // The address is the key and the title its value, so adding a known address again replaces its
    // title instead of making a second entry.
    return UNCList().WriteString(UNCListSection, Info.UNC, Info.Title);
}

// Removes only the entry among the known books. The TLS settings of the same address are a
// separate key, which SetUNCTls removes.
bool TVelmIniOption::DeleteUNC(const QString& UNC) {
    return UNCList().DeleteKey(UNCListSection, UNC);
}

TUncTls TVelmIniOption::GetUNCTls(const QString& UNC) {
    const TIniFile ini = UNCList();
    // The presence of the key is what means "TLS on". ReadString alone could not tell a missing
    // key from one with an empty value, and the latter still means TLS, trusting the system's
    // certificates only.
    if (!ini.ValueExists(UNCTlsSection, UNC)) return {};
    return {true, ini.ReadString(UNCTlsSection, UNC, QString())};
}

bool TVelmIniOption::SetUNCTls(const QString& UNC, const TUncTls& Tls) {
    TIniFile ini = UNCList();
    // Switching TLS off means deleting the key, and CertFile is dropped with it. A key that was
    // never there counts as success, so turning TLS off for a plain address raises no warning.
    if (!Tls.Enabled) return !ini.ValueExists(UNCTlsSection, UNC) || ini.DeleteKey(UNCTlsSection, UNC);
    return ini.WriteString(UNCTlsSection, UNC, Tls.CertFile);
}

Currency TVelmIniOption::Get_NotifiedVersion() {
    double version = TIniFile(FInitFileName).ReadFloat(NotifyViewSection, QStringLiteral("VersionNum"), 0);
    try {
        // FromDouble throws for a number it cannot hold. Catching that here lets a damaged entry
        // read like a default value instead of stopping the caller.
        return Currency::FromDouble(version);
    } catch (const Exception&) {
        return Currency(); // a number beyond the fixed-point range counts as damaged
    }
}

bool TVelmIniOption::Set_NotifiedVersion(Currency Value) {
    return TIniFile(FInitFileName)
        .WriteFloat(NotifyViewSection, QStringLiteral("VersionNum"), Value.ToDouble());
}

bool TVelmIniOption::GetMainFormPosition(bool& IsMax, TRect& Bounds) {
    TIniFile ini(FInitFileName);
    // Without the section nothing has been saved, and the caller's values stay untouched. Once it
    // exists, each missing key gets its own default: a section holding only Left=100 gives a
    // maximized window with bounds 100, 0, 800, 480.
    if (!ini.SectionExists(MainPositionSection)) return false;
    IsMax = ini.ReadBool(MainPositionSection, QStringLiteral("IsMax"), true);
    Bounds.Left = ini.ReadInteger(MainPositionSection, QStringLiteral("Left"), 0);
    Bounds.Top = ini.ReadInteger(MainPositionSection, QStringLiteral("Top"), 0);
    Bounds.Right = ini.ReadInteger(MainPositionSection, QStringLiteral("Right"), 800);
    Bounds.Bottom = ini.ReadInteger(MainPositionSection, QStringLiteral("Bottom"), 480);
    return true;
}

bool TVelmIniOption::SetMainFormPosition(bool IsMax, const TRect& Bounds) {
    TIniFile ini(FInitFileName);
    bool written = ini.WriteBool(MainPositionSection, QStringLiteral("IsMax"), IsMax);
    // The write stands to the left of && so that it runs even after an earlier one failed. With
    // the operands swapped, the first failure would skip the remaining values.
    written = ini.WriteInteger(MainPositionSection, QStringLiteral("Left"), Bounds.Left) && written;
    written = ini.WriteInteger(MainPositionSection, QStringLiteral("Top"), Bounds.Top) && written;
    written = ini.WriteInteger(MainPositionSection, QStringLiteral("Right"), Bounds.Right) && written;
    return ini.WriteInteger(MainPositionSection, QStringLiteral("Bottom"), Bounds.Bottom) && written;
}

bool TVelmIniOption::GetTaskBarState(int& Width, bool& IsHide) {
    TIniFile ini(FInitFileName);
    // As with the main window, a missing section answers false and leaves both outputs as the
    // caller set them.
    if (!ini.SectionExists(TaskBarSection)) return false;
    Width = ini.ReadInteger(TaskBarSection, QStringLiteral("Width"), 0);
    IsHide = ini.ReadBool(TaskBarSection, QStringLiteral("isHide"), false);
    return true;
}

bool TVelmIniOption::SetTaskBarState(int Width, bool IsHide) {
    TIniFile ini(FInitFileName);
    bool written = ini.WriteInteger(TaskBarSection, QStringLiteral("Width"), Width);
    return ini.WriteBool(TaskBarSection, QStringLiteral("IsHide"), IsHide) && written;
}

// --- registry ---

namespace {

// Adds exactly one separator, relying on the store's constructor having trimmed the base path:
// "SOFTWARE\X" and "Login" give "SOFTWARE\X\Login". A TVelmRegOption built directly with a
// trailing backslash gets no such trimming.
QString KeyPath(const QString& regPath, const QString& subKey) {
    return regPath + u'\\' + subKey;
}

} // namespace

bool TVelmRegOption::KeyExists(TRootKey Root, const QString& SubKey) {
    return TRegistry(Root).KeyExists(KeyPath(FRegPath, SubKey));
}

std::optional<QString> TVelmRegOption::ReadString(TRootKey Root, const QString& SubKey, const QString& Name) {
    TRegistry reg(Root);
    // Passing false opens the key without creating it, so a mere read leaves no empty keys behind.
    // The empty optional lets each getter choose its own default.
    if (!reg.OpenKey(KeyPath(FRegPath, SubKey), false)) return std::nullopt;
    return reg.ReadString(Name);
}

std::optional<int> TVelmRegOption::ReadInteger(TRootKey Root, const QString& SubKey, const QString& Name) {
    TRegistry reg(Root);
    if (!reg.OpenKey(KeyPath(FRegPath, SubKey), false)) return std::nullopt;
    return reg.ReadInteger(Name);
}

bool TVelmRegOption::WriteString(TRootKey Root, const QString& SubKey, const QString& Name,
                                 const QString& Value) {
    TRegistry reg(Root);
    // Passing true creates a missing key, and && keeps the value from being written when the key
    // could not be opened.
    return reg.OpenKey(KeyPath(FRegPath, SubKey), true) && reg.WriteString(Name, Value);
}

bool TVelmRegOption::WriteInteger(TRootKey Root, const QString& SubKey, const QString& Name, int Value) {
    TRegistry reg(Root);
    return reg.OpenKey(KeyPath(FRegPath, SubKey), true) && reg.WriteInteger(Name, Value);
}

bool TVelmRegOption::DeleteValue(TRootKey Root, const QString& SubKey, const QString& Name) {
    TRegistry reg(Root);
    // What counts is that the value is gone afterwards: a key that does not open or a value that
    // does not exist is already success. Only a failed removal of an existing value answers false.
    if (!reg.OpenKey(KeyPath(FRegPath, SubKey), false)) return true;
    return !reg.ValueExists(Name) || reg.DeleteValue(Name);
}

// --- the store ---

namespace {

// "a\b\" gives "a\b": the path is kept without a trailing backslash.
QString WithoutTrailingBackslash(QString path) {
    // Strips repeated backslashes too, and a path made of nothing else ends up empty, which also
    // ends the loop.
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

// Each rule has a key of its own: rule "R1" is stored below "AutoSNRule\R1". A backslash in the
// name would nest the key one level deeper.
QString AutoSNRuleSubKey(const QString& ruleName) {
    return AutoSNRuleKey + u'\\' + ruleName;
}

} // namespace

// Trimming the path here is what allows KeyPath to add its separator unconditionally. FStartUNC
// begins empty and lives only in this object; it is written neither to the file nor to the
// registry.
TVelmProgOption::TVelmProgOption(QString InitFileName, const QString& RegPath)
    : FRegPath(WithoutTrailingBackslash(RegPath)), FInitFileName(std::move(InitFileName)) {}

QString TVelmProgOption::Get_DefaultUNC() {
    return Reg().ReadString(HKCU, ServiceKey, QStringLiteral("defaultUNC")).value_or(QString());
}

void TVelmProgOption::Set_DefaultUNC(const QString& Value) {
    ReportWrite(Reg().WriteString(HKCU, ServiceKey, QStringLiteral("defaultUNC"), Value), HKCU);
}

QString TVelmProgOption::Get_UNCList() {
    return Ini().Get_UNCList();
}

bool TVelmProgOption::GetUNCInfo(const QString& UNC, TUNCINFO& Info) {
    return Ini().GetUNCInfo(UNC, Info);
}

void TVelmProgOption::AddUNC(const TUNCINFO& Info) {
    // The interface method returns nothing, so the warning from ReportWrite is the only sign of a
    // failed write. The other void setters that store a value work the same way.
    ReportWrite(Ini().AddUNC(Info), FInitFileName);
}

void TVelmProgOption::DeleteUNC(const QString& UNC) {
    ReportWrite(Ini().DeleteUNC(UNC), FInitFileName);
}

TUncTls TVelmProgOption::GetUNCTls(const QString& UNC) {
    return Ini().GetUNCTls(UNC);
}

void TVelmProgOption::SetUNCTls(const QString& UNC, const TUncTls& Tls) {
    ReportWrite(Ini().SetUNCTls(UNC, Tls), FInitFileName);
}

bool TVelmProgOption::GetAutoSNRule(const QString& RuleName, QString& SNPre, int& RuleStyle) {
    TRegistry reg(HKCU);
    if (!reg.OpenKey(KeyPath(FRegPath, AutoSNRuleSubKey(RuleName)), false)) return false;
    // A value missing from an existing rule leaves its output unchanged while the method still
    // answers true, so callers should set their defaults before the call.
    if (std::optional<QString> prefix = reg.ReadString(QStringLiteral("SNPre"))) SNPre = *prefix;
    if (std::optional<int> style = reg.ReadInteger(QStringLiteral("RuleStyle"))) RuleStyle = *style;
    return true;
}

void TVelmProgOption::SetAutoSNRule(const QString& RuleName, const QString& SNPre, int RuleStyle) {
    TRegistry reg(HKCU);
    bool written = reg.OpenKey(KeyPath(FRegPath, AutoSNRuleSubKey(RuleName)), true);
    // Here the earlier result comes first, so writing stops at the first failure; nothing may be
    // written unless the key was opened. If only the style fails, the new prefix is already
    // stored.
    written = written && reg.WriteString(QStringLiteral("SNPre"), SNPre);
    written = written && reg.WriteInteger(QStringLiteral("RuleStyle"), RuleStyle);
    ReportWrite(written, HKCU);
}

void TVelmProgOption::Set_LoginUserName(const QString& Value) {
    ReportWrite(Reg().WriteString(HKCU, LoginKey, QStringLiteral("UserName"), Value), HKCU);
}

QString TVelmProgOption::Get_LoginUserName() {
    // The default name applies only when the read gives nothing, that is, before a login name has
    // been stored.
    return Reg()
        .ReadString(HKCU, LoginKey, QStringLiteral("UserName"))
        .value_or(QStringLiteral("Administrator"));
}

bool TVelmProgOption::Get_BackUpgrade() {
    return true;
}

void TVelmProgOption::Set_BackUpgrade(bool) {}

Currency TVelmProgOption::Get_NotifiedVersion() {
    return Ini().Get_NotifiedVersion();
}

void TVelmProgOption::Set_NotifiedVersion(Currency Value) {
    ReportWrite(Ini().Set_NotifiedVersion(Value), FInitFileName);
}

bool TVelmProgOption::GetMainFormPosition(bool& IsMax, TRect& Bounds) {
    return Ini().GetMainFormPosition(IsMax, Bounds);
}

bool TVelmProgOption::SetMainFormPosition(bool IsMax, const TRect& Bounds) {
    return ReportWrite(Ini().SetMainFormPosition(IsMax, Bounds), FInitFileName);
}

bool TVelmProgOption::GetTaskBarState(int& Width, bool& IsHide) {
    return Ini().GetTaskBarState(Width, IsHide);
}

bool TVelmProgOption::SetTaskBarState(int Width, bool IsHide) {
    return ReportWrite(Ini().SetTaskBarState(Width, IsHide), FInitFileName);
}

QString TVelmProgOption::Get_UpdateServer() {
    // MakerWebHost serves as the server until one is stored for the machine.
    return Reg().ReadString(HKLM, UpdateKey, QStringLiteral("Server")).value_or(MakerWebHost.toString());
}

void TVelmProgOption::Set_UpdateServer(const QString& Value) {
    ReportWrite(Reg().WriteString(HKLM, UpdateKey, QStringLiteral("Server"), Value), HKLM);
}

int TVelmProgOption::DeleteColumnOption(const QString& Name) {
    // Deleting an option that was never saved raises no warning, because DeleteValue treats a
    // missing value as success. The method answers 0 either way, so a failure shows only in the
    // message.
    ReportWrite(Reg().DeleteValue(HKCU, ColumnOptionKey, Name), HKCU);
    return 0;
}

bool TVelmProgOption::GetColumnOption(const QString& Name, QString& Value) {
    std::optional<QString> text = Reg().ReadString(HKCU, ColumnOptionKey, Name);
    // Value is assigned only on success, so a default the caller put there survives a false
    // answer.
    if (!text) return false;
    Value = *text;
    return true;
}

void TVelmProgOption::SetColumnOption(const QString& Name, const QString& Value) {
    ReportWrite(Reg().WriteString(HKCU, ColumnOptionKey, Name, Value), HKCU);
}

bool TVelmProgOption::GetHoldParam(const QString& Name, int& Value) {
    std::optional<int> number = Reg().ReadInteger(HKCU, HoldParamKey, Name);
    // The separate answer distinguishes a stored 0 from a parameter that was never stored.
    if (!number) return false;
    Value = *number;
    return true;
}

void TVelmProgOption::SetHoldParam(const QString& Name, int Value) {
    ReportWrite(Reg().WriteInteger(HKCU, HoldParamKey, Name, Value), HKCU);
}

QString TVelmProgOption::GetPrintTitle(const QString& Name) {
    return Reg().ReadString(HKCU, PrintTitleKey, Name).value_or(QString());
}

void TVelmProgOption::SetPrintTitle(const QString& Name, const QString& Title) {
    ReportWrite(Reg().WriteString(HKCU, PrintTitleKey, Name, Title), HKCU);
}

QString TVelmProgOption::Get_HomePage() {
    return Reg().ReadString(HKCU, DesktopKey, QStringLiteral("HomePage")).value_or(QString());
}

void TVelmProgOption::Set_HomePage(const QString& Value) {
    ReportWrite(Reg().WriteString(HKCU, DesktopKey, QStringLiteral("Homepage"), Value), HKCU);
}

int TVelmProgOption::Get_CurrentSearchPageIndex() {
    // Nothing stored gives -1, which cannot be confused with a stored index 0; the page and map
    // indexes below fall back to 0 instead.
    return Reg().ReadInteger(HKCU, DesktopKey, QStringLiteral("CurrentSearchPageIndex")).value_or(-1);
}

void TVelmProgOption::Set_CurrentSearchPageIndex(int Value) {
    ReportWrite(Reg().WriteInteger(HKCU, DesktopKey, QStringLiteral("CurrentSearchPageIndex"), Value), HKCU);
}

bool TVelmProgOption::GetPageMarginMM(QMargins& Margin) {
    TRegistry reg(HKCU);
    if (!reg.OpenKey(KeyPath(FRegPath, MarginKey), false)) return false;
    // Each side is read on its own and a missing one keeps the caller's margin: with 10 on every
    // side and only Left=25 stored, the result is 25, 10, 10, 10.
    if (std::optional<int> v = reg.ReadInteger(QStringLiteral("Left"))) Margin.setLeft(*v);
    if (std::optional<int> v = reg.ReadInteger(QStringLiteral("Top"))) Margin.setTop(*v);
    if (std::optional<int> v = reg.ReadInteger(QStringLiteral("Right"))) Margin.setRight(*v);
    if (std::optional<int> v = reg.ReadInteger(QStringLiteral("Bottom"))) Margin.setBottom(*v);
    return true;
}

bool TVelmProgOption::SetPageMarginMM(const QMargins& Margin) {
    TRegistry reg(HKCU);
    // The four writes need an open key, so a failed open is reported at once and answers false.
    if (!reg.OpenKey(KeyPath(FRegPath, MarginKey), true)) return ReportWrite(false, HKCU);
    bool written = reg.WriteInteger(QStringLiteral("Left"), Margin.left());
    // Every side is attempted even after a failure, and the combined result is reported once, so
    // the user sees at most one warning per save.
    written = reg.WriteInteger(QStringLiteral("Top"), Margin.top()) && written;
    written = reg.WriteInteger(QStringLiteral("Right"), Margin.right()) && written;
    written = reg.WriteInteger(QStringLiteral("Bottom"), Margin.bottom()) && written;
    return ReportWrite(written, HKCU);
}

int TVelmProgOption::Get_CurrentPageIndex() {
    return Reg().ReadInteger(HKCU, DesktopKey, QStringLiteral("CurrentPageIndex")).value_or(0);
}

void TVelmProgOption::Set_CurrentPageIndex(int Value) {
    ReportWrite(Reg().WriteInteger(HKCU, DesktopKey, QStringLiteral("CurrentPageIndex"), Value), HKCU);
}

QString TVelmProgOption::Get_BackPath() {
    return Reg().ReadString(HKCU, BackKey, QStringLiteral("Path")).value_or(QString());
}

void TVelmProgOption::Set_BackPath(const QString& Value) {
    ReportWrite(Reg().WriteString(HKCU, BackKey, QStringLiteral("Path"), Value), HKCU);
}

int TVelmProgOption::Get_DefaultMapIndex() {
    return Reg().ReadInteger(HKCU, DesktopKey, QStringLiteral("DefaultMapIndex")).value_or(0);
}

void TVelmProgOption::Set_DefaultMapIndex(int Value) {
    ReportWrite(Reg().WriteInteger(HKCU, DesktopKey, QStringLiteral("DefaultMapIndex"), Value), HKCU);
}

// Hands its argument back unchanged, so a setter can warn and return in one statement. Callers
// pass the combined result of a whole operation, not of each value.
bool TVelmProgOption::ReportWrite(bool written, const QString& fileName) {
    if (!written)
        UIService().MessageBox(TUIKind::Warning, QStringLiteral("保存设置"),
                               Format(u"设置没有保存：无法写入文件 %s", {fileName}));
    return written;
}

bool TVelmProgOption::ReportWrite(bool written, TRootKey root) {
    // The hive is turned into the name of its file so that a registry failure gives the user the
    // same kind of message as an option-file failure.
    return ReportWrite(written, TRegistry::HiveFileName(root));
}

} // namespace kv
