// Plain records that several subsystems exchange: a filter condition on one column and its
// display text, paper sizes and the page set-up of printing, a column of a table view, a
// known account-book address with its title, the notice record, and the clipboard format of
// dragged elements.
// Values only: no widget, printer or database behind them.
#pragma once

#include "core/Interface.h"
#include "core/Variant.h"

#include <QMargins>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace kv {

// The format under which elements copied or dragged inside the program travel.
inline constexpr char16_t InterfaceListFormat[] = u"interfaceList Format";

enum TFilterOpType : int {
    FilterOP_Equal,
    FilterOP_Greate,
    FilterOP_Less,
    FilterOP_GreateEqual,
    FilterOP_LessEqual,
    FilterOP_NotEqual,
    FilterOp_Like,
    FilterOp_UnLike,
    FilterOP_In,
    FilterOP_notIn,
    FilterOP_InLike,
    FilterOp_UnInLike,
    FilterOP_BetweenAnd,
    FilterOP_NotBetweenAnd,
};

struct TStringRang {
    QString From;
    QString Too;
};

struct TVariantRange {
    Variant From;
    Variant Too;
};

// A filter condition on one column of a table.
struct TCellsetFilterData {
    int32_t ColumnIndex = 0;
    TFilterOpType Op = FilterOP_Equal;
    bool BySyntax = false; // typed as text in the filter language
    Variant RichValue;     // the value as shown
    Variant FilterValue;   // the value compared
    QString FilterStr;     // the typed condition
    uint32_t ECSStyle = 0; // the column's cell style bits
    QStringList ListWord;  // the words of an "in" list
    TStringRang range;
    TVariantRange RangeValue;

    // The condition as shown to the user ("=5", "like abc ", " 1 至 5", "排除 1 至 5").
    QString Text() const;
};

enum TPaperType : int { pA4, pA4Div2, pA4Div3, pA3, pA3Div2, pA3Div3, pB4, pB5, pCustom };

struct TPaperSizeInfo {
    int16_t ID;           // the printer driver's paper code; 256 a user-defined size
    const char16_t* Name; // "A4", "A4对折", ..., "自定义"
    int32_t LowmWidth;    // tenths of a millimetre
    int32_t LowmHeight;
};

// One entry per TPaperType, in its order.
extern const std::array<TPaperSizeInfo, 9> PaperSizeInfos;

enum TPrinterOrientation : int { poPortrait, poLandscape };

// The paper of a printout, in millimetres.
struct TPrintPaperInfo {
    int32_t WidthMM = 0;
    int32_t HeightMM = 0;
    TPrinterOrientation Orientation = poPortrait;
    QMargins MarginMM; // left, top, right, bottom

    // Portrait A4, 210 x 297 mm, all four margins 15 mm.
    void Init();
    // The last table entry of this width and height; pCustom when none (a 0 x 0 paper too).
    TPaperType PaperType() const;
};

// The paper code a printer takes for a page frame in hundredths of a millimetre: the code of
// the first table entry of exactly that size, else 256 (a user-defined size).
int PaperCodeBySize(int32_t Width001MM, int32_t Height001MM);

// The options of printed cellset pages and what follows from them.
struct TPrintLayer {
    struct Cellset {
        bool bPrintLogo = true;
        int32_t LayerIndex = 2; // 0 "最大字体" .. 4 "最大行数"
        bool bPrintComments = true;
        bool bPrintPageNum = true;
        bool bCompactPageFoot = true;
        bool bPrintAddress = true;
        bool bPrintAD = true;

        void Init() { *this = Cellset(); }
        // Base font size in points and line factor of the layout; 11 and 1.25 for an unknown one.
        int FontSize() const;
        double RowHeightFactor() const;
        // One line for the address line, one for the advertisement line.
        int FootLineCount() const { return int(bPrintAddress) + int(bPrintAD); }
        bool HasFoot() const { return FootLineCount() > 0; }
        bool WithFootSum() const { return true; }
    };
};

// A column of a table view.
struct TCellColumn {
    QString Caption;
    QString DispCaption;
    int32_t AbsoluteIndex = 0;
    bool Visible = true;
    int32_t ValueMaxLength = 0;
    int32_t Tag = 0;
};

// A rectangle by its four edges, in screen pixels (the main window's bounds).
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A known account-book address and its title.
struct TUNCINFO {
    QString UNC;
    QString Title;
};

using TProcedure = std::function<void()>;

// A further action of a notice.
struct TMSNAction {
    QString Title;
    QString URL;
    TProcedure Event;
};

// A notice. Flag picks the icon: 1 information, 2 question, 3 warning, 4 error, 5 function,
// 7 broadcast, 8 trade, 9 vote, 10 upgrade; any other value the program's icon.
struct TMSNMSG {
    int32_t Flag = 0;
    QString Title;
    QString Content;
    QString ContentURL;    // a page with details; used when longer than one character
    TProcedure Event;      // the card's action; empty when none
    Ref<IInterface> Link;  // the element the action opens when there is no Event
    int32_t ActionCnt = 0; // used entries of Action
    std::array<TMSNAction, 3> Action;
};

// A picture notice: the animated GIF at GIFURL is fetched first and shown in place of a text.
// Flag picks the icon as in TMSNMSG; GIFHint is kept, not drawn.
struct TGIFMSG {
    int32_t Flag = 0;
    QString Title;
    QString GIFHint;
    QString GIFURL;
    QString GIFDescURL;    // a page with details; used when longer than one character
    int32_t ActionCnt = 0; // used entries of Action
    std::array<TMSNAction, 3> Action;
};

} // namespace kv
