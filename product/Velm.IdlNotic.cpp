// The company-information notice.
#include "product/Velm.IdlNotic.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/velm.DbxWait.h"
#include "core/velm.Notify.h"
#include "elements/Velm.Element.def.h"

namespace kv {

// Runs a small step machine that waits out a delay, checks the company's name, logo and slogan in
// that order, and posts a notice for the first one missing. DoStep returns the number of the next
// step, or -1 to end, and keeps its start time in FSleepTickCount between turns. Post builds the
// notice, and NoticeStepCaption names the current step.
TIdleCompanyHelp::TIdleCompanyHelp(IInterface* Company, int Delay)
    : TIdleAdviseSink(Company), FDelay(uint32_t(Delay < 0 ? 60000 + 60000 * Random(5) : Delay)) {}

QString NoticeStepCaption(int Step) {
    switch (Step) {
    case 0:
    case 1:
        return QStringLiteral("设置时延");
    case 2:
        return QStringLiteral("检查");
    case 3:
        return QStringLiteral("提示");
    default:
        return QStringLiteral("退出");
    }
}

QString TIdleCompanyHelp::Get_StepCaption() {
    return NoticeStepCaption(CurrStep());
}

void TIdleCompanyHelp::Post(const QString& Title, const QString& Content) {
    TMSNMSG msg;
    msg.Flag = 1;
    msg.Title = Title;
    msg.Content = Content;
    const Ref<IEditable> editable = Supports<IEditable>(Controller());
    // The handler holds its own reference to the element, so a click still works after the job has
    // ended.
    if (editable) msg.Event = [editable] { editable->Edit(); };
    TNotifyCenter::Add(msg);
}

int TIdleCompanyHelp::DoStep(int step) {
    const TDbxUnaskedCalls unasked; // an idle job's calls: nobody asked for them
    const Ref<IMyCompanyElement> company = Supports<IMyCompanyElement>(Controller());
    switch (step) {
    case 0:
        FSleepTickCount = GetTickCount();
        return 1;
    case 1:
        // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704
        // gives 1000 ms. Returning 1 waits for another turn.
        return GetTickCount() - FSleepTickCount > FDelay ? 2 : 1;
    case 2: {
        const QString name = company ? company->Get_CompanyName() : QString();
        // The placeholder name counts as no name, so a book nobody has filled in gets the name
        // notice.
        if (name.isEmpty() || name == PlaceholderCompanyName()) return 3;
        // The logo needs both its image class and its data; one without the other counts as
        // missing.
        if (company->Get_ImgClassName().isEmpty() || company->Get_ImgB64Data().isEmpty()) return 4;
        if (company->Get_AD().isEmpty()) return 5;
        return -1;
    }
    case 3:
        Post(QStringLiteral("快来设置公司名称"), QStringLiteral("公司名称打印在销售单上，单据更规范。赶快行动。"));
        return 6;
    case 4:
        Post(QStringLiteral("快来设置公司LOGO"), QStringLiteral("公司LOGO打印在销售单上，更漂亮有范。赶快行动。"));
        return 6;
    case 5:
        Post(QStringLiteral("快来设置公司宣传语"), QStringLiteral("宣传语打印在销售单上，提醒更温馨。赶快行动。"));
        return 6;
    default:
        return -1;
    }
}

} // namespace kv
