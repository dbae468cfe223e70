// Silk: views refreshed once each and in order, disconnected or dead views never called,
// teams left in order with their cell views told first, and frames relayed in link order.
#include "core/velm.Silk.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace kv;

namespace {

// An element that hands out its silk part, made on first request.
class TElem : public TUniqueElement {
public:
    explicit TElem(int* destroyed = nullptr) : FDestroyed(destroyed) {}
    ~TElem() override {
        if (FDestroyed) ++*FDestroyed;
    }
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override {
        // One silk object answers for both interfaces, as the IUISilk pointer handed out leads to
        // the same TSilkElement.
        if (iid == IUISilk::InterfaceIID || iid == ITeamSilk::InterfaceIID) {
            out = Ref<IInterface>(static_cast<IUISilk*>(&Silk()));
            return S_OK;
        }
        return TUniqueElement::QueryInterface(iid, out);
    }
    // The element owns its silk, so references into it such as those the tests keep are valid only
    // while the element lives.
    TSilkElement& Silk() {
        if (!FSilk) FSilk = std::make_unique<TSilkElement>(this);
        return *FSilk;
    }

private:
    std::unique_ptr<TSilkElement> FSilk;
    int* FDestroyed;
};

class TView : public TLifeObject, public virtual IViewer {
public:
    TView(QStringList& log, QString name) : FLog(log), FName(std::move(name)) {}
    void RefreshUI() override {
        // Logs before OnRefresh, so a view that changes the connections during its own refresh is
        // already in the log.
        FLog << FName;
        if (OnRefresh) OnRefresh();
    }
    std::function<void()> OnRefresh;

protected:
    QStringList& FLog;
    QString FName;
};

// A view that leaves its silks by itself when it dies.
class TPeerView : public TView, public TSilkPeer {
public:
    using TView::TView;
};

// A cell view showing a fixed list of rows.
class TCellView : public TView, public virtual ICellView {
public:
    TCellView(QStringList& log, QString name, std::vector<IInterface*> rows)
        : TView(log, std::move(name)), FRows(std::move(rows)) {}
    void ReloadColumns() override {}
    // -1 means that the element has no row in this view; such a view is refreshed but gets no
    // message about a dropped row.
    int IndexOfRow(IInterface* element) override {
        auto it = std::find(FRows.begin(), FRows.end(), element);
        return it == FRows.end() ? -1 : int(it - FRows.begin());
    }
    int SendViewMessage(int row) override {
        FLog << QStringLiteral("%1 drops row %2").arg(FName).arg(row);
        return 0;
    }

private:
    std::vector<IInterface*> FRows;
};

// A list that holds elements; with views it answers IUISilk through a frame silk.
class TTeam : public TLifeObject, public virtual ITeam {
public:
    // Without views there is no frame silk: the query for IUISilk answers E_NOINTERFACE, and
    // Silk() must not be called.
    TTeam(QStringList& log, QString name, bool withViews)
        : FLog(log), FName(std::move(name)), FSilk(withViews ? std::make_unique<TUiSilk>(this) : nullptr) {}
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override {
        if (iid == IUISilk::InterfaceIID) {
            if (!FSilk) return E_NOINTERFACE;
            out = Ref<IInterface>(static_cast<IUISilk*>(FSilk.get()));
            return S_OK;
        }
        return TLifeObject::QueryInterface(iid, out);
    }
    void RemoveElement(IInterface* element) override {
        // Logged before the search, so a call for an element that is already gone shows up too. At
        // most one entry is erased, and that may release the last reference of the list.
        FLog << FName + QStringLiteral(" removes");
        auto it = std::find_if(Elements.begin(), Elements.end(),
                               [element](const Ref<IInterface>& e) { return e.get() == element; });
        if (it != Elements.end()) Elements.erase(it);
    }
    TUiSilk& Silk() { return *FSilk; }
    std::vector<Ref<IInterface>> Elements;

private:
    QStringList& FLog;
    QString FName;
    std::unique_ptr<TUiSilk> FSilk;
};

class TFrame : public TLifeObject, public TSilkPeer {
public:
    TUiSilk Silk{this};
};

TEST(TSilkElement, ViewConnectedTwiceRefreshesOnceInConnectOrder) {
    QStringList log;
    Ref<TElem> elem = MakeRef<TElem>();
    Ref<TView> a = MakeRef<TView>(log, "a"), b = MakeRef<TView>(log, "b");
    Ref<IUISilk> silk = Supports<IUISilk>(elem);
    ASSERT_TRUE(silk);
    silk->ConnectView(a.get());
    silk->ConnectView(b.get());
    // Connecting again neither adds a second call nor moves the view to the end. Only a disconnect
    // followed by a connect does that, as the last part shows.
    silk->ConnectView(a.get());
    silk->RefreshUI();
    EXPECT_EQ(log, QStringList({"a", "b"}));

    log.clear();
    silk->DisConnectView(a.get());
    silk->RefreshUI();
    EXPECT_EQ(log, QStringList({"b"}));

    log.clear();
    silk->ConnectView(a.get()); // a reconnected view comes last
    silk->RefreshUI();
    EXPECT_EQ(log, QStringList({"b", "a"}));
}

TEST(TSilkElement, ViewsChangedDuringARefreshTakeEffectSafely) {
    QStringList log;
    Ref<TElem> elem = MakeRef<TElem>();
    TSilkElement& silk = elem->Silk();
    Ref<TView> a = MakeRef<TView>(log, "a"), b = MakeRef<TView>(log, "b"), c = MakeRef<TView>(log, "c");
    // Changes the list while it is being walked. A removed view that has not had its turn is
    // skipped in the same pass, and an added one waits for the next pass.
    a->OnRefresh = [&] {
        silk.DisConnectView(b.get());
        silk.ConnectView(c.get());
    };
    silk.ConnectView(a.get());
    silk.ConnectView(b.get());
    silk.RefreshUI();
    EXPECT_EQ(log, QStringList({"a"})) << "b was disconnected, c joined during the pass";

    log.clear();
    a->OnRefresh = nullptr;
    silk.RefreshUI();
    EXPECT_EQ(log, QStringList({"a", "c"}));
}

TEST(TSilkElement, DeadPeerViewIsNeverCalledAndDeadElementLeavesItsViews) {
    QStringList log;
    Ref<TElem> first = MakeRef<TElem>(), second = MakeRef<TElem>();
    Ref<TPeerView> view = MakeRef<TPeerView>(log, "v");
    Ref<TView> other = MakeRef<TView>(log, "o");
    first->Silk().ConnectView(view.get());
    first->Silk().ConnectView(other.get());
    second->Silk().ConnectView(view.get());
    EXPECT_EQ(view->SilkLinkCount(), 2);

    // The link is dropped from both ends: a dying element lowers the view's count from 2 to 1, and
    // a dying peer view leaves the silk it was connected to.
    second.reset(); // the element dies: the view no longer counts it
    EXPECT_EQ(view->SilkLinkCount(), 1);

    view.reset(); // the view dies: its silk drops it
    first->Silk().RefreshUI();
    EXPECT_EQ(log, QStringList({"o"}));
    // This view is no TSilkPeer and cannot leave by itself. It is also destroyed before the
    // element, as locals die in reverse order, so it has to be disconnected by hand.
    first->Silk().DisConnectView(other.get());
}

TEST(TSilkElement, LeavingTeamsDropsRowsRemovesAndRefreshesInTeamOrder) {
    QStringList log;
    int destroyed = 0;
    auto* elem = new TElem(&destroyed);
    Ref<TTeam> listed = MakeRef<TTeam>(log, "list", true);
    Ref<TTeam> plain = MakeRef<TTeam>(log, "plain", false);
    // The element sits at index 2 behind two null rows, which is the row number expected in the
    // drop message. The view made next lists no rows and must not get one.
    Ref<TCellView> cells = MakeRef<TCellView>(log, "cells", std::vector<IInterface*>{nullptr, nullptr, elem});
    Ref<TCellView> elsewhere = MakeRef<TCellView>(log, "elsewhere", std::vector<IInterface*>{});
    Ref<TView> chart = MakeRef<TView>(log, "chart");
    listed->Silk().ConnectView(cells.get());
    listed->Silk().ConnectView(elsewhere.get());
    listed->Silk().ConnectView(chart.get());
    // From here on the raw pointer is kept alive by the two lists alone, so leaving both teams
    // ends the element's life.
    listed->Elements.push_back(Ref<IInterface>(elem)); // the lists hold the only references
    plain->Elements.push_back(Ref<IInterface>(elem));

    TSilkElement& silk = elem->Silk();
    silk.RegTeam(listed.get());
    silk.RegTeam(plain.get());
    silk.RegTeam(plain.get()); // registered twice: removed twice
    // For a team with views the order is: message to the cell views that show the element,
    // removal, then refresh in connect order. The row number has to be found before the removal.
    // The first removal from plain drops the last list reference while the call still has work to
    // do, so the element must be kept alive until the end.
    silk.LeaveandRefreshTeamsView();

    EXPECT_EQ(log, QStringList({"cells drops row 2", "list removes", "cells", "elsewhere", "chart",
                                "plain removes", "plain removes"}));
    EXPECT_EQ(destroyed, 1) << "freed once the call ended, not while it ran";
    EXPECT_TRUE(listed->Elements.empty());
    EXPECT_TRUE(plain->Elements.empty());
}

TEST(TSilkElement, LeftTeamsAreForgottenAndDeadTeamsSkipped) {
    QStringList log;
    Ref<TElem> elem = MakeRef<TElem>();
    Ref<TTeam> first = MakeRef<TTeam>(log, "first", true);
    Ref<TView> view = MakeRef<TView>(log, "view");
    first->Silk().ConnectView(view.get());
    elem->Silk().RegTeam(first.get());
    elem->Silk().RefreshTeamsUI();
    EXPECT_EQ(log, QStringList({"view"}));

    log.clear();
    elem->Silk().LeaveandRefreshTeamsView();
    // Discards what the first leave logged; the second leave and the refresh must then add
    // nothing.
    log.clear();
    elem->Silk().LeaveandRefreshTeamsView();
    elem->Silk().RefreshTeamsUI();
    EXPECT_TRUE(log.isEmpty()) << "the element belongs to no team any more";

    // Adds the peer part to a team, so that its death takes it off the element's list. A plain
    // TTeam has to outlive its registration.
    struct TPeerTeam : TTeam, TSilkPeer {
        using TTeam::TTeam;
    };
    Ref<TPeerTeam> dying = MakeRef<TPeerTeam>(log, "dying", false);
    elem->Silk().RegTeam(dying.get());
    dying.reset();
    elem->Silk().LeaveandRefreshTeamsView();
    EXPECT_TRUE(log.isEmpty());
    first->Silk().DisConnectView(view.get());
}

TEST(TUiSilk, RelaysToOwnViewsThenLinkedFramesInLinkOrder) {
    QStringList log;
    Ref<TFrame> outer = MakeRef<TFrame>(), inner1 = MakeRef<TFrame>(), inner2 = MakeRef<TFrame>();
    Ref<TView> o = MakeRef<TView>(log, "o"), i1 = MakeRef<TView>(log, "i1"), i2 = MakeRef<TView>(log, "i2");
    inner1->Silk.ConnectView(i1.get());
    inner2->Silk.ConnectView(i2.get());
    outer->Silk.LinkFrameUiSilk(&inner1->Silk);
    outer->Silk.LinkFrameUiSilk(&inner2->Silk);
    outer->Silk.LinkFrameUiSilk(&inner1->Silk);
    // Connected after the frames were linked, yet refreshed first: a frame's own views come before
    // those of linked frames. The second link to inner1 adds no second relay.
    outer->Silk.ConnectView(o.get());
    outer->Silk.RefreshUI();
    EXPECT_EQ(log, QStringList({"o", "i1", "i2"}));

    log.clear();
    // Now outer leads to inner2 and inner2 back to outer. The pass must stop at a frame it is
    // already in, so the log stays the same as without the cycle.
    inner2->Silk.LinkFrameUiSilk(&outer->Silk); // a cycle of links ends, it does not loop
    outer->Silk.RefreshUI();
    EXPECT_EQ(log, QStringList({"o", "i1", "i2"}));

    log.clear();
    inner1.reset(); // a dead inner frame is no longer relayed to
    outer->Silk.RefreshUI();
    EXPECT_EQ(log, QStringList({"o", "i2"}));
}

} // namespace
