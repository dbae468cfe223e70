// Small value types passed around the whole program: TRefValue (a labelled value given
// directly or computed on demand), TVersionInformation (a program version as the upgrade
// service describes it) and TProgConst (the constants that describe a product).
#pragma once

#include "core/Currency.h"
#include "core/Guid.h"

#include <QString>

#include <functional>
#include <utility>

namespace kv {

class TXMLNode;

// A labelled value, given directly (Assign) or as a function (AssignFunc).
// Invariants:
//  1. Nothing assigned, or a null function, gives T's empty value.
//  2. GetValue calls the function on every request and keeps the result; GetBuffedValue
//     calls it only when no result is kept. AssignFunc and Clear drop the kept result.
//  3. Assign makes the direct value current and leaves function and kept result unused.
template <class T> class TRefValue {
public:
    using TFunc = std::function<T()>;

    QString FLable; // the text of a link, for example

    void Assign(const T& value) {
        DValue = value;
        bAssignValue = true;
        bFunc = false;
    }

    void AssignFunc(TFunc func) {
        if (!func) {
            Clear();
            return;
        }
        FValue = std::move(func);
        bAssignValue = true;
        bFunc = true;
        bValue = T();
        bBuffed = false;
    }

    // The function with its arguments bound now, called later without arguments.
    template <class F, class A1, class... A> void AssignFunc(F func, A1 arg1, A... args) {
        if (!std::function<T(A1, A...)>(func)) {
            Clear();
            return;
        }
        AssignFunc(TFunc([func, arg1, args...]() -> T { return std::invoke(func, arg1, args...); }));
    }

    void Clear() {
        bAssignValue = false;
        bFunc = false;
        DValue = T();
        FValue = nullptr;
        bValue = T();
        bBuffed = false;
    }

    T GetValue() {
        if (!bAssignValue) return T();
        if (!bFunc) return DValue;
        if (!FValue) return T();
        bValue = FValue();
        bBuffed = true;
        return bValue;
    }

    T GetBuffedValue() {
        if (bAssignValue && bFunc && bBuffed) return bValue;
        return GetValue();
    }

    bool IsAssigned() const { return bAssignValue; }

private:
    T DValue{};
    TFunc FValue;
    T bValue{};
    bool bBuffed = false;
    bool bFunc = false;
    bool bAssignValue = false;
};

// A program version as the upgrade service replies it and the upgrade file keeps it.
struct TVersionInformation {
    TGUID ProgramIID;
    Currency VersionNum;
    QString VersionTxt;
    TGUID AcBookVersionIID;
    bool Mustupgrade = false;
    QString Description;
    QString UpdateDate; // not read from a reply
    QString DownloadUrl;
    QString DescHtmlUrl;
    QString Sha256; // the installer's SHA-256 in hexadecimal; empty when the reply names none

    // The version element of a reply or of upgrade.xml: the first Version element naming its
    // ProgramIID, else the first Version element; null when there is none. The background
    // check keeps this element, so that a later start reads the same one.
    static TXMLNode VersionNode(const TXMLNode& node);
    // Starts from an empty record (nothing of an earlier reply stays) and reads the attributes
    // of the version element (VersionNode) and the texts Description, DescHtmlUrl and
    // DownloadUrl anywhere in the node's document. Answers whether the ProgramIID was there.
    // An empty attribute gives the empty GUID, false or 0. Raises Exception when a GUID,
    // number or truth value does not parse.
    bool LoadFromXml(const TXMLNode& node);
    // LoadFromXml of the text's document; false, with nothing raised, when the text is no XML
    // or a value does not parse (the fields may then be partly read).
    bool LoadFromXmlText(const QString& text);
};

// The constants that describe a product; its program object fills them once at start.
struct TProgConst {
    TGUID Program_IID;
    QString Program_Name;
    QString Program_TxtVersion;
    QString Program_DefaultRegPath;
    QString Program_UIDLLName;
    QString Program_AD;
    QString Program_UpgradeLogURL;
    QString AccountBook_DefaultDBName;
    TGUID AccountBook_TypeIID;
    TGUID AccountBook_VerIID;
    // The fixed workgroup account with which local account-book files are opened; never shown.
    QString AccountBook_UserName;
    QString AccountBook_PassWord;
    QString QQGroupCode;
};

} // namespace kv
