// The option store: the per-user settings that survive a restart, kept in the registry
// below the product's path and in the option file "option.Ini" (among them the known books
// and how a hosted one is reached). Nothing is cached: every call opens, reads or writes, and
// closes, so every change is on disk at once.
#pragma once

#include "core/Registry.h"
#include "core/uBaseClass.h"

#include <QString>

#include <optional>

namespace kv {

class TIniFile;

// How a hosted address is reached: plain, or over TLS (Enabled) trusting the system's
// certificates and, when CertFile names one, that certificate (PEM) too.
struct TUncTls {
    bool Enabled = false;
    QString CertFile;
    friend bool operator==(const TUncTls&, const TUncTls&) = default;
};

// The TLS settings of hosted addresses, kept beside the known books under the exact address;
// the program's option store answers it.
class IUncTlsOption : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{69BF6CFF-030E-43F9-A040-98CE7F76FE24}");
    // Plain when nothing is stored for the address.
    virtual TUncTls GetUNCTls(const QString& UNC) = 0;
    virtual void SetUNCTls(const QString& UNC, const TUncTls& Tls) = 0;
};

// The option-file operations, on the file named by FInitFileName.
struct TVelmIniOption {
    QString FInitFileName;

    QString Get_UNCList();
    bool GetUNCInfo(const QString& UNC, TUNCINFO& Info);
    bool AddUNC(const TUNCINFO& Info);
    bool DeleteUNC(const QString& UNC);
    TUncTls GetUNCTls(const QString& UNC);
    bool SetUNCTls(const QString& UNC, const TUncTls& Tls);
    Currency Get_NotifiedVersion();
    bool Set_NotifiedVersion(Currency Value);
    bool GetMainFormPosition(bool& IsMax, TRect& Bounds);
    bool SetMainFormPosition(bool IsMax, const TRect& Bounds);
    bool GetTaskBarState(int& Width, bool& IsHide);
    bool SetTaskBarState(int Width, bool IsHide);

private:
    TIniFile UNCList() const;
};

// Registry values below FRegPath + "\" + a subkey. Reads of a missing key or value answer
// nothing; writes create the key and answer false when it could not be written.
struct TVelmRegOption {
    QString FRegPath;

    bool KeyExists(TRootKey Root, const QString& SubKey);
    std::optional<QString> ReadString(TRootKey Root, const QString& SubKey, const QString& Name);
    std::optional<int> ReadInteger(TRootKey Root, const QString& SubKey, const QString& Name);
    bool WriteString(TRootKey Root, const QString& SubKey, const QString& Name, const QString& Value);
    bool WriteInteger(TRootKey Root, const QString& SubKey, const QString& Name, int Value);
    bool DeleteValue(TRootKey Root, const QString& SubKey, const QString& Name);
};

class TVelmProgOption : public TLifeObject, public virtual IProgramOption, public virtual IUncTlsOption {
public:
    // RegPath: below the user's and the machine's hive ("SOFTWARE\Velmora\Kv\13").
    TVelmProgOption(QString InitFileName, const QString& RegPath);

    const QString& InitFileName() const { return FInitFileName; }
    const QString& RegPath() const { return FRegPath; }

    QString Get_DefaultUNC() override;
    void Set_DefaultUNC(const QString& Value) override;
    QString Get_StartUNC() override { return FStartUNC; }
    void Set_StartUNC(const QString& Value) override { FStartUNC = Value; }
    QString Get_UNCList() override;
    bool GetUNCInfo(const QString& UNC, TUNCINFO& Info) override;
    void AddUNC(const TUNCINFO& Info) override;
    void DeleteUNC(const QString& UNC) override;
    TUncTls GetUNCTls(const QString& UNC) override;
    void SetUNCTls(const QString& UNC, const TUncTls& Tls) override;
    bool GetAutoSNRule(const QString& RuleName, QString& SNPre, int& RuleStyle) override;
    void SetAutoSNRule(const QString& RuleName, const QString& SNPre, int RuleStyle) override;
    void Set_LoginUserName(const QString& Value) override;
    QString Get_LoginUserName() override;
    bool Get_BackUpgrade() override;
    void Set_BackUpgrade(bool Value) override;
    Currency Get_NotifiedVersion() override;
    void Set_NotifiedVersion(Currency Value) override;
    bool GetMainFormPosition(bool& IsMax, TRect& Bounds) override;
    bool SetMainFormPosition(bool IsMax, const TRect& Bounds) override;
    bool GetTaskBarState(int& Width, bool& IsHide) override;
    bool SetTaskBarState(int Width, bool IsHide) override;
    QString Get_UpdateServer() override;
    void Set_UpdateServer(const QString& Value) override;
    int DeleteColumnOption(const QString& Name) override;
    bool GetColumnOption(const QString& Name, QString& Value) override;
    void SetColumnOption(const QString& Name, const QString& Value) override;
    bool GetHoldParam(const QString& Name, int& Value) override;
    void SetHoldParam(const QString& Name, int Value) override;
    QString GetPrintTitle(const QString& Name) override;
    void SetPrintTitle(const QString& Name, const QString& Title) override;
    QString Get_HomePage() override;
    void Set_HomePage(const QString& Value) override;
    int Get_CurrentSearchPageIndex() override;
    void Set_CurrentSearchPageIndex(int Value) override;
    bool GetPageMarginMM(QMargins& Margin) override;
    bool SetPageMarginMM(const QMargins& Margin) override;
    int Get_CurrentPageIndex() override;
    void Set_CurrentPageIndex(int Value) override;
    QString Get_BackPath() override;
    void Set_BackPath(const QString& Value) override;
    int Get_DefaultMapIndex() override;
    void Set_DefaultMapIndex(int Value) override;

private:
    TVelmIniOption Ini() const { return TVelmIniOption{FInitFileName}; }
    // A write that failed is told to the user (a warning naming the file) and answered false.
    static bool ReportWrite(bool written, const QString& fileName);
    static bool ReportWrite(bool written, TRootKey root);
    TVelmRegOption Reg() const { return TVelmRegOption{FRegPath}; }

    QString FRegPath;
    QString FInitFileName;
    QString FStartUNC;
};

} // namespace kv
