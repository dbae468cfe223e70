// Wares and the product's account book for the ware-line tests: a ware with figures of the
// test's choosing that counts its stock and cost queries, and a book that finds wares by GUID,
// number and bar code among the ones it was given, with a user of the test's rights.
#pragma once

#include "accountbook/tests/TestAccountBook.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/tests/TestKvBook.h"
#include "product/Kv.def.h"

#include <QList>

namespace kv::test {

inline Currency Curr(const char16_t* text) {
    Currency c;
    EXPECT_TRUE(TryStrToCurr(QString::fromUtf16(text), c)) << QString::fromUtf16(text).toStdString();
    return c;
}

class TFakeWare : public TLifeObject, public virtual IWareElement {
public:
    TGUID FIID = CreateRandomGUID();
    QString SerialCode, WareName, ApplyFor, unitName = u"个"_qs, BarCode, HintText, FactorySN, OtherDeploy,
        Origin;
    Currency Stock, InStand, MoveIn, OutStand, PeriodPrice;
    int StockQueries = 0, MoveInQueries = 0;

    TGUID IID() override { return FIID; }
    QString Caption() override { return SerialCode + u' ' + WareName; }
    QString Hint() override { return HintText; }
    QString TypeName() override { return u"配件"_qs; }
    QString Get_SerialCode() override { return SerialCode; }
    QString Get_WareName() override { return WareName; }
    QString Get_ApplyFor() override { return ApplyFor; }
    QString Get_unitName() override { return unitName; }
    Currency Query_StoreNumber() override {
        ++StockQueries;
        return Stock;
    }
    Currency Get_InStandPrice() override { return InStand; }
    Currency Query_MoveInperPrice() override {
        ++MoveInQueries;
        return MoveIn;
    }
    Currency Query_PeriodPrice(const TGUID&) override { return PeriodPrice; }
    Currency Get_OutStandPrice() override { return OutStand; }
    QString Get_FactorySN() override { return FactorySN; }
    QString Get_OtherDeploy() override { return OtherDeploy; }
    QString Get_Manufacturer_Name() override { return Origin; }
    QString Get_BarCode() override { return BarCode; }
};

inline Ref<TFakeWare> NewWare(const QString& sn, const QString& name, const QString& car = QString()) {
    Ref<TFakeWare> ware = MakeRef<TFakeWare>();
    ware->SerialCode = sn;
    ware->WareName = name;
    ware->ApplyFor = car;
    return ware;
}

class TFakeKvBook : public TTestOvAccountBook, public TNullKvBookOps {
public:
    QList<Ref<TFakeWare>> Wares;
    int Lookups = 0;

    Ref<IWareElement> GetWareElement(const TGUID& IID) override {
        ++Lookups;
        for (const Ref<TFakeWare>& w : Wares)
            if (w->FIID == IID) return w;
        return {};
    }
    Ref<IWareElement> GetWareBySN(const QString& Text) override {
        for (const Ref<TFakeWare>& w : Wares)
            if (w->SerialCode == Text) return w;
        return {};
    }
    Ref<IWareElement> GetWareByBarCode(const QString& Text) override {
        for (const Ref<TFakeWare>& w : Wares)
            if (!w->BarCode.isEmpty() && w->BarCode == Text) return w;
        return {};
    }
    Ref<IPeriodElement> GetPeriodElement(const TGUID&) override { return {}; }
    Ref<IPeriodElement> Get_CurrentPeriodElement() override { return {}; }
    // The user whose rights the book answers; null logs out.
    void LoginAs(const Ref<TFakeAccount>& Account) { FLoginData.ActiveAccountElement = Account; }
};

} // namespace kv::test
