// The stock-count dialog of a ware: one frame per store room, placed one under another in a
// scroll box. It reads the stock of every room and hands back what the user counted; writing
// is the ware's. TFmWareRoomsDialog is the shell both ware dialogs over store rooms share.
#pragma once

#include "basedata/B.Ware.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kv {

class TFrmWareInventory;

// The title, the scroll box whose frames lie at top = index x frame height + 2, and OK and
// cancel.
class TFmWareRoomsDialog : public QDialog {
public:
    explicit TFmWareRoomsDialog(QWidget* Parent = nullptr);

    QLabel* LTitle;
    QScrollArea* ScrollBox1;
    QPushButton* BtOK;
    QPushButton* BtCancel;

protected:
    // Names the frame by its kind and index and places it under those placed so far.
    void PlaceFrame(QWidget* Frame, const QString& Kind, int Index);
    // Called by OK; false keeps the dialog open.
    virtual bool ValidInput() { return true; }

private:
    QWidget* FRooms;
};

class TFmWareInventory : public TFmWareRoomsDialog {
public:
    explicit TFmWareInventory(QWidget* Parent = nullptr);

    // A frame per room with its current stock.
    int ReadFrom(TWareElement* Ware, const QList<TWareElement::TStoreRoom>& StoreRooms);
    QList<TFrmWareInventory*> Frames() const { return FFrames; }

protected:
    // Every corrected room's count must be a number or an expression.
    bool ValidInput() override;

private:
    QList<TFrmWareInventory*> FFrames;
};

} // namespace kv
