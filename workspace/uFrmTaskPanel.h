// The task panel's search and voucher-making controls. The frame itself is never shown: the
// search bar moves its search panel, the voucher-making bar its button list into the main
// window's task pages, and disConnectUI takes both back.
#pragma once

#include "core/Interface.h"
#include "elements/Velm.ListItemCollection.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QColor;
class QIcon;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace kv {

class IAccountElement;
class IVelmAccountBookElement;
class TActiveLabel;

// A Size x Size picture drawn to a 48 x 48 design: a sheet with a folded corner and lines, and
// a coloured badge with the character that tells what it stands for (a voucher kind, a command).
QIcon VoucherPicture(QChar Mark, const QColor& Colour, int Size = 48);

// A column of large buttons grouped under category captions; a new category or button goes to
// the top.
class TCategoryButtons : public QWidget {
public:
    explicit TCategoryButtons(QWidget* parent = nullptr);

    struct TCategory {
        QString Caption;
        QWidget* Box;
        QVBoxLayout* Buttons;
    };
    // The category of that caption; -1 when none.
    int IndexOfCategory(const QString& Caption) const;
    // A new category at position 0.
    int InsertCategory(const QString& Caption);
    // A new button bound to the action at position 0 of the category.
    QToolButton* InsertButton(int Category, QAction* Action);
    const QList<TCategory>& Categories() const { return FCategories; }
    // The buttons of a category, top to bottom.
    QList<QToolButton*> ButtonsOf(int Category) const;
    void Clear();

private:
    QVBoxLayout* FLayout;
    QList<TCategory> FCategories;
};

class TFrmTaskPanel : public QWidget {
public:
    // A voucher-making action and the voucher type it makes.
    struct TVoucherAction {
        QAction* Action;
        TGUID TypeIID;
    };

    explicit TFrmTaskPanel(QWidget* parent = nullptr);
    ~TFrmTaskPanel() override;

    // The main window (IAccountBookWindow and IViewWindow); null disconnects first. The
    // window takes the voucher-making actions its user may run, so their shortcuts (Ctrl+digit)
    // act wherever it has the focus, not only while the buttons show.
    void SetAccountBookWindow(IInterface* Window);
    IInterface* AccountBookWindow() const { return FAccountBookWindow; }

    // Prepares the search panel for the window's account book.
    void Init_Search();
    // Fills the button list for the book's logged-in user.
    void Init_Inputer();
    // Puts the search panel and the button list back on the frame's sheets; drops the window. 0.
    int disConnectUI();

    void InitSearch(IVelmAccountBookElement* AccountBook);
    void InitInputer(IAccountElement* Account);
    // The voucher-making action of a rights item that grants "新建", when the window's book has a
    // manager of that kind that makes vouchers; null otherwise.
    QAction* ActionOfRight(IInterface* Item);
    // A new voucher of the type opened in the window; nothing when the type's manager cannot
    // make one.
    void NewVoucher(const TGUID& TypeIID);
    // The search page: 0 base data, 1 vouchers; the button follows.
    void SelectSearchPage(int Index);

    // The frame's own sheets.
    QTabWidget* NoteBook;
    QWidget* SheetSearch;
    QWidget* SheetInput;

    // The search panel.
    QWidget* PlSearch;
    QComboBox* ComboBox1;
    QTabWidget* NoteBook2;
    QWidget* TsheetBaseInfo;
    QWidget* TsheetVr;
    QLineEdit* EIndexWord;
    QButtonGroup* EBaseRange;
    QComboBox* CbOP;
    QLineEdit* EVoucherSN;
    TActiveLabel* LbSearchRange;
    QListWidget* clSearchRangeDesign;
    QPushButton* btBeginSearch;
    QAction* AcSearchBaseInfo;
    QAction* AcSearchVoucher;
    QAction* acSearchRangeDesign;

    // The voucher-making buttons and their actions.
    TCategoryButtons* CategoryButtons1;
    QAction* acInStoreRoom;
    QAction* acOutStoreRoom;
    QAction* acReceiveMoney;
    QAction* acPayMoney;
    QAction* acMoveWare;
    QAction* AcQuotation;
    QAction* acCommJournalAccount;
    QAction* AcOrder;
    const QList<TVoucherAction>& VoucherActions() const { return FVoucherActions; }

private:
    void SearchBaseInfo();
    void SearchVoucher();
    void SearchRangeDesignChanged();
    // Makes the action the button's; null leaves the button without one.
    void SetSearchAction(QAction* Action);

    IInterface* FAccountBookWindow = nullptr;
    QList<TVoucherAction> FVoucherActions;
    QPointer<QWidget> FShortcutWindow; // the window that holds the voucher-making actions
    QPointer<QAction> FButtonAction;
    // The lent controls while they live: a window page that holds one may delete it.
    QPointer<QWidget> FSearch;
    QPointer<QWidget> FButtons;
};

} // namespace kv
