// "导航": the task bar of the navigator tree.
#pragma once

#include "workspace/Velm.AccountBook.BarList.h"

#include <memory>

namespace kv {

class TFrmTaskPanel_Navagator;

class TTaskBar_Navagator : public TTaskBar {
public:
    // Its own frame, given the window.
    TTaskBar_Navagator(int Index, IInterface* Window);
    ~TTaskBar_Navagator() override;

    TFrmTaskPanel_Navagator* Frame() const { return FFrame.get(); }

    // Selects the node of the window's current element.
    HRESULT LocateCurrent() override;
    // The tree arriving in Parent is built and follows the current element.
    bool ShowIn(QWidget* Parent) override;
    HRESULT DisConnect() override;

private:
    std::unique_ptr<TFrmTaskPanel_Navagator> FFrame;
};

} // namespace kv
