// Making elements of a class on one account book without knowing more of the class than the
// element chain gives: an element from a list row, an element read by its IID, and the dialog
// loops that enter new vouchers and new base data one after another. Generic lists, converts
// and path lookups use it; it shows only the loops' own boxes and dialogs.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "core/uUIdef.h"
#include "elements/Sql.ElementCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kv {

// Told of each element the dialog loop saved, once it is read back and before the dialog
// opens again, so that the lists behind the dialog show it at once.
using TSavedEvent = std::function<void(const Ref<IInterface>& Element)>;

// The dialog loop of new elements, for any class: the append dialog on one buffer element,
// the save of each confirmed input, the question after a failed save, and the read-back of
// every saved element. The save is the class's own, which reads a write without an answer
// again and says in its box what the book holds (a voucher's Save, a base-data row's or a
// user's SaveNew): the buffer keeps the IID its first write drew until the row is saved, so
// that the book never holds it twice.
// Invariants:
//  1. Only a save that answered Saved adds an element (read back from the book) to the result.
//  2. A failed save never ends the loop without asking: Yes opens the dialog again on the
//     same input, No ends the loop. A save that already said why in its box (EditAgain) opens
//     the dialog again without a question.
//  3. After each save the buffer is a new element again (no IID) with the held values.
//  4. Saved hears of every element the result gets, in order, before the next dialog.
struct TAppendLoop {
    IInterface* Buffer = nullptr;
    Ref<IObjAppendContext> Context;
    int32_t HoldMask = 0;
    std::function<TSaveOutcome()> Save;
    std::function<QString()> FailureText; // the question after a failed save
    Ref<ISqlDataConn> DataConn;           // whose failure the question names
    std::function<Ref<IInterface>()> ReadBack;
    std::function<void(int32_t HoldMask)> Restart;
    TSavedEvent Saved;

    // The saved elements in order; empty when the dialog was cancelled at once.
    QList<Ref<IInterface>> Run();
};

// The refusal of a class without an append context: "新建终止" and the text filled with the
// class name. Answers false.
bool RefuseNoAppendContext(const QString& Text, const QString& ClassName);
// After new vouchers were entered: every element of the book's window history is
// deactivated, so that lists and pages shown again read again. Nothing without a window.
void DisActiveWindowRoute(ISqlAccountBookElement* Book);
// The refusal of an element's read that answered a failure code: names the class and the IID,
// with the connection's cause.
QString ElementReadFailedText(const QString& ClassName, const TGUID& IID, ISqlAccountBookElement* Book);
// The result of the new-voucher loop: the one voucher, the list of several ("当前录入列表",
// as its collection), or null.
Ref<IInterface> EnteredResult(const QList<Ref<IInterface>>& Entered);

// The element operations for a class T of the element chain, on the record's account book.
struct TOLE {
    Ref<ISqlAccountBookElement> AccountBook;

    // A new T on the book, filled from the row (status read, no query of its own).
    template <class T> Ref<T> CreateElement(const QList<Variant>& ArrList) const {
        const Ref<T> element = MakeRef<T>();
        element->Set_AccountBook(AccountBook.get());
        element->LoadVArry(ArrList);
        return element;
    }

    // The T of that IID read from the book; null for GUID_NULL (without a query) and for a
    // missing row. A read that failed is never taken for a missing row: its failure passes on
    // (EAbort and a stop included), and a failure code raises ElementReadFailedText.
    template <class T> Ref<T> GetElement(const TGUID& IID) const {
        if (IID == GUID_NULL) return {};
        const Ref<T> element = MakeRef<T>();
        element->Set_AccountBook(AccountBook.get());
        element->SetUniqueIID(IID);
        const HRESULT read = element->Synchronization(0, nullptr);
        if (read == S_OK) return element;
        if (read == S_FALSE) return {};
        throw Exception(ElementReadFailedText(element->ClassName(), IID, AccountBook.get()));
    }

    // The new-voucher loop of a voucher class T; OnNew sees the blank voucher once before the
    // first dialog. Answers EnteredResult of the saved vouchers.
    template <class T> Ref<IInterface> NewVoucher(const std::function<void(T*)>& OnNew = {}) const {
        const Ref<T> buffer = NewBuffer<T>();
        if (!buffer) return {};
        TAppendLoop loop = LoopOf(buffer, OnNew);
        loop.FailureText = [buffer] {
            return Format(u"单据%s 保存失败,是否返回编辑界面", {buffer->GetSN()});
        };
        loop.Save = [buffer] { return buffer->Save(); };
        const QList<Ref<IInterface>> entered = loop.Run();
        if (!entered.isEmpty()) DisActiveWindowRoute(AccountBook.get());
        return EnteredResult(entered);
    }

    // The new-element loop of a base-data class T (or a user account); OnNew sees the blank
    // element once before the first dialog, Saved each saved element at once. The save is the
    // new row's (T::SaveNew); "信息<caption> 保存失败…" is asked of a write the book refused or
    // that failed before it went out. Answers the saved elements in order.
    template <class T>
    QList<Ref<IInterface>> NewElements(const std::function<void(T*)>& OnNew = {}, const TSavedEvent& Saved = {}) const {
        const Ref<T> buffer = NewBuffer<T>(u"未实现 %s UI接口,无法进行新建操作");
        if (!buffer) return {};
        TAppendLoop loop = LoopOf(buffer, OnNew);
        loop.FailureText = [buffer] { return Format(u"信息%s 保存失败,是否返回编辑界面", {buffer->Caption()}); };
        loop.Save = [buffer] { return buffer->SaveNew(); };
        loop.Saved = Saved;
        return loop.Run();
    }

private:
    // The blank buffer of the loop; null after the refusal when T has no append context.
    template <class T> Ref<T> NewBuffer(const char16_t* Refusal = u"未实现 %s UI接口,无法进行单据新建操作") const {
        const Ref<T> buffer = MakeRef<T>();
        if (!buffer->Class_AppendContext()) {
            RefuseNoAppendContext(QString::fromUtf16(Refusal), buffer->ClassName());
            return {};
        }
        buffer->Set_AccountBook(AccountBook.get());
        return buffer;
    }

    template <class T> TAppendLoop LoopOf(const Ref<T>& buffer, const std::function<void(T*)>& OnNew) const {
        TAppendLoop loop;
        loop.Buffer = static_cast<IInterface*>(buffer.get());
        loop.DataConn = AccountBook->Get_SqlDataConn();
        loop.Context = buffer->Class_AppendContext();
        QStringList captions;
        loop.Context->Init_HoldValues(captions, loop.HoldMask);
        buffer->ClearBuff();
        buffer->ClearByHold(loop.HoldMask);
        if (OnNew) OnNew(buffer.get());
        loop.ReadBack = [buffer, book = *this] { return Ref<IInterface>(book.GetElement<T>(buffer->IID())); };
        loop.Restart = [buffer](int32_t HoldMask) {
            buffer->SetUniqueIID(GUID_NULL);
            buffer->ClearByHold(HoldMask);
        };
        return loop;
    }
};

} // namespace kv
