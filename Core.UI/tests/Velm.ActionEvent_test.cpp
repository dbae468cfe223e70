// Action objects: what they answer with and without their functions, and an action handed out
// by a list cell and run by whoever clicked it.
#include "Core.UI/Velm.ActionEvent.h"

#include "core/velm.ECS.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(TActBuilder, ActionsAnswerTheirFunctionOrNotDone) {
    int runs = 0;
    Ref<IActionEvent> done = TActBuilder::Build_ActionEvent([&] {
        ++runs;
        return S_OK;
    });
    EXPECT_EQ(done->DoAction(), S_OK);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(TActBuilder::Build_ActionEvent(TFuncActionEvent::TFunc())->DoAction(), S_FALSE);

    Ref<IActionEvent2> titled =
        TActBuilder::Build_ActionEvent2([] { return E_FAIL; }, nullptr, QStringLiteral("月结"));
    EXPECT_EQ(titled->DoAction(), E_FAIL);
    EXPECT_TRUE(titled->CheckEnAbled());
    EXPECT_EQ(titled->Caption(), QStringLiteral("月结"));
    bool allowed = false;
    Ref<IActionEvent2> checked = TActBuilder::Build_ActionEvent2(nullptr, [&] { return allowed; }, {});
    EXPECT_FALSE(checked->CheckEnAbled());
    allowed = true;
    EXPECT_TRUE(checked->CheckEnAbled());
    EXPECT_EQ(checked->DoAction(), S_FALSE);
    // Both action kinds answer the base interface.
    EXPECT_TRUE(Supports<IActionEvent>(checked));
}

// A month of the year list: the closing runs as a method of the month.
class TFakeMonth {
public:
    HRESULT SettleAction() {
        Settled = true;
        return S_OK;
    }
    bool Settled = false;
};

// A row of the year list with the settle action behind its button cell.
class TFakeMonthRow : public TLifeObject, public virtual IRow {
public:
    explicit TFakeMonthRow(TFakeMonth* month)
        : FAction(TActBuilder::Build_ActionEvent(&TFakeMonth::SettleAction, month)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return QStringLiteral("2024年3月"); }
    int Get_ColumnCount() override { return 3; }
    QString Get_ColumnCaption(int) override { return {}; }
    uint32_t Get_ColumnStyle(int Index) override { return Index == 2 ? ecsText | ecsButton : ecsText; }
    Variant Get_ColumnRichValue(int Index) override { return Index == 2 ? Variant(FAction) : Variant(); }
    Variant Get_ColumnValue(int Index) override {
        return Index == 2 ? Variant(QStringLiteral("月结")) : Variant();
    }
    void Set_ColumnValue(int, const Variant&) override {}
    bool QueryIsAssigned() override { return true; }
    bool QueryIsIntegrity(int&, QString&) override { return true; }
    void Clear() override {}

private:
    Ref<IActionEvent> FAction;
};

TEST(TActBuilder, ButtonCellRunsTheMethodBehindIt) {
    TFakeMonth month;
    Ref<IRow> row(new TFakeMonthRow(&month));
    ASSERT_TRUE(row->Get_ColumnStyle(2) & ecsButton);
    Ref<IActionEvent> action = row->Get_ColumnRichValue(2).AsInterface<IActionEvent>();
    ASSERT_TRUE(action);
    EXPECT_FALSE(month.Settled);
    EXPECT_EQ(action->DoAction(), S_OK); // the clicked view refreshes on S_OK
    EXPECT_TRUE(month.Settled);
    EXPECT_FALSE(row->Get_ColumnRichValue(1).AsInterface<IActionEvent>());
}

TEST(TActBuilder, MethodActionWithoutObjectIsNotDone) {
    Ref<IActionEvent> action =
        TActBuilder::Build_ActionEvent(&TFakeMonth::SettleAction, static_cast<TFakeMonth*>(nullptr));
    EXPECT_EQ(action->DoAction(), S_FALSE);
}

} // namespace
} // namespace kv
