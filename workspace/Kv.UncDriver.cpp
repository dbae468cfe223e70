// The product's account-book driver: its constants, its account book from the creator slot and
// its registration as the program's driver.
#include "workspace/Kv.UncDriver.h"

#include "core/Exception.h"
#include "core/KvProgConst.h"
#include "core/Velm.Prog.h"

namespace kv {

TKvUncDriverSlots& KvUncDriverSlots() {
    static TKvUncDriverSlots driverSlots;
    return driverSlots;
}

Ref<ISqlAccountBookElement> TKvUncDriver::CreateAccountBookElement() {
    const auto& slot = KvUncDriverSlots().NewAccountBookElement;
    if (!slot) throw Exception(QStringLiteral("无法创建帐套对象: 该程序缺少帐套模块"));
    return slot();
}

TProgConst TKvUncDriver::GetProgConst() {
    return KvProgConst();
}

void RegisterKvUncDriver() {
    ProgramSlots().NewUncDriver = [](IProgram*) { return Ref<IUncDriver>(MakeRef<TKvUncDriver>()); };
}

} // namespace kv
