// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, and the element's texts.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Currency.h"
#include "core/Interface.h"
#include "core/uTypedef.h"

#include <QString>

#include <typeinfo>

namespace kv {

class IUniqueObject : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D30DAE80-D3F8-41CC-A155-0AEAF6B52E4E}");
    virtual TGUID IID() = 0;
};

class IColumnUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CB01B39F-68E1-4385-9C4A-F6AEDC71CBDE}");
    // The key under which column settings of lists of this element are stored.
    virtual QString Get_ColumnUniqueString() = 0;
};

class IParentUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3C960385-BD24-4520-B445-6665713EAA7B}");
    virtual const std::type_info& Get_ElementClass() = 0;
};

class IElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C57EBF15-0310-4F83-9C6D-4D0DD06A24BE}");
    virtual QString Caption() = 0;
    virtual QString Hint() = 0;
    virtual QString TypeName() = 0;
};

// The program's option store: per-user settings in the registry and the option file,
// read and written on every call so that all windows of the program share them.
class IProgramOption : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{68565B7C-F467-4DAA-B7C5-2E71F9EB21F4}");
    virtual QString Get_DefaultUNC() = 0;
    virtual void Set_DefaultUNC(const QString& Value) = 0;
    // The registered account-book addresses in file order, one per line (CR LF).
    virtual QString Get_UNCList() = 0;
    virtual bool GetUNCInfo(const QString& UNC, TUNCINFO& Info) = 0;
    virtual void AddUNC(const TUNCINFO& Info) = 0;
    virtual void DeleteUNC(const QString& UNC) = 0;
    virtual bool GetAutoSNRule(const QString& RuleName, QString& SNPre, int& RuleStyle) = 0;
    virtual void SetAutoSNRule(const QString& RuleName, const QString& SNPre, int RuleStyle) = 0;
    virtual void Set_LoginUserName(const QString& Value) = 0;
    virtual QString Get_LoginUserName() = 0;
    virtual bool Get_BackUpgrade() = 0;
    virtual void Set_BackUpgrade(bool Value) = 0;
    virtual Currency Get_NotifiedVersion() = 0;
    virtual void Set_NotifiedVersion(Currency Value) = 0;
    virtual bool GetMainFormPosition(bool& IsMax, TRect& Bounds) = 0;
    virtual bool SetMainFormPosition(bool IsMax, const TRect& Bounds) = 0;
    virtual bool GetTaskBarState(int& Width, bool& IsHide) = 0;
    virtual bool SetTaskBarState(int Width, bool IsHide) = 0;
    virtual QString Get_UpdateServer() = 0;
    virtual void Set_UpdateServer(const QString& Value) = 0;
    virtual int DeleteColumnOption(const QString& Name) = 0;
    virtual bool GetColumnOption(const QString& Name, QString& Value) = 0;
    virtual void SetColumnOption(const QString& Name, const QString& Value) = 0;
    virtual bool GetHoldParam(const QString& Name, int& Value) = 0;
    virtual void SetHoldParam(const QString& Name, int Value) = 0;
    virtual QString GetPrintTitle(const QString& Name) = 0;
    virtual void SetPrintTitle(const QString& Name, const QString& Title) = 0;
    virtual QString Get_HomePage() = 0;
    virtual void Set_HomePage(const QString& Value) = 0;
    virtual int Get_CurrentSearchPageIndex() = 0;
    virtual void Set_CurrentSearchPageIndex(int Value) = 0;
    virtual bool GetPageMarginMM(TRect& Margin) = 0;
    virtual bool SetPageMarginMM(const TRect& Margin) = 0;
    virtual int Get_CurrentPageIndex() = 0;
    virtual void Set_CurrentPageIndex(int Value) = 0;
    virtual QString Get_BackPath() = 0;
    virtual void Set_BackPath(const QString& Value) = 0;
    virtual int Get_DefaultMapIndex() = 0;
    virtual void Set_DefaultMapIndex(int Value) = 0;
};

} // namespace kv
