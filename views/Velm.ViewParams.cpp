// Remembered widths, measured column widths and the cell filter items of the cellset views.
#include "views/Velm.ViewParams.h"

#include "core/DateTime.h"
#include "core/DateUtils.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uBaseClass.h"
#include "core/velm.ECS.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace kv {

// Serves the cellset views with remembered column widths, measured column widths, and the filter
// and context menus of a cell. MeasureCellsetColumn reads its sample through ReadCellSafe, so a
// cell that cannot be read does not stop it. The items made by TCellFilterMenu::Build write their
// condition into the caller's TCellsetFilterData and then call run, so that object must outlive
// the items. PopupContextMenu shows such a list of items and settles who owns them.
TLVWidthParam* TLVWidthParams::Find(const QString& key) const {
    for (const auto& item : FItems)
        if (item->UniqueString == key) return item.get();
    return nullptr;
}

TLVWidthParam* TLVWidthParams::Store(const QString& key, const QList<int>& widths) {
    TLVWidthParam* item = Find(key);
    if (!item) {
        // Each entry is allocated on its own, so pointers handed out by Find and Store stay valid
        // when the list grows.
        FItems.push_back(std::make_unique<TLVWidthParam>());
        item = FItems.back().get();
        item->UniqueString = key;
    }
    // Storing a known key replaces its widths, which keeps one entry per key.
    item->ColumnWiths = widths;
    return item;
}

void ReadCellSafe(ICellSet* cells, int column, int row, Variant& value, uint32_t& style) {
    try {
        style = cells->Cellset_Get_CellStyle(column, row);
        value = cells->CellSet_Get_CellValue(column, row);
    } catch (const Exception& e) {
        // The cell shows that it is not known, never as an empty or a default value (a refused
        // read carries no message of its own).
        value = e.Message().isEmpty() ? u"未能读取"_qs : e.Message();
        // The style may already have been read when the value failed. Resetting it to text keeps
        // the message from being treated as a number or a date.
        style = ecsText;
    }
}

uint32_t CellStyleSafe(ICellSet* cells, int column, int row) {
    try {
        return cells->Cellset_Get_CellStyle(column, row);
    } catch (const Exception&) {
        return ecsText; // only how a cell is laid out; its value is read and shown apart
    }
}

int MeasureCellsetColumn(ICellSet* cells, int column, const ITextMeasurer& measurer) {
    const Ref<IInterfaceList> elements = cells->Get_Elements();
    const int count = elements ? elements->Count() : 0;
    // At most 31 rows are measured: 100 rows give min(30, 99) + 1 = 31, 10 rows give 10, and an
    // empty cellset gives 0.
    const int sample = count > 0 ? std::min(30, count - 1) + 1 : 0;
    QList<int> widths;
    bool hasCurrency = false, hasNumber = false;
    // These are lower limits: a currency column gets at least the width of 1000 and a number
    // column that of 100, however small the sampled values are.
    double maxCurrency = 1000, maxNumber = 100;
    for (int row = 0; row < sample; ++row) {
        TECSValue cell;
        uint32_t style = 0;
        ReadCellSafe(cells, column, row, cell.V, style);
        cell.nStyle = style;
        // Currency is tested first, so a cell with both bits counts as currency. An unreadable
        // cell comes back as text and takes neither branch.
        if (style & ecsCurrency) {
            hasCurrency = true;
            maxCurrency = std::max(maxCurrency, std::fabs(cell.AsFloat()));
        } else if (style & ecsNumber) {
            hasNumber = true;
            maxNumber = std::max(maxNumber, std::fabs(cell.AsFloat()));
        }
        widths << cell.TextWidth(measurer);
    }
    // The widest row of the sample, as a user drags a column to show every text whole.
    int base = 0;
    for (int w : widths) base = std::max(base, w);
    TECSValue caption;
    const Ref<IColumnsAble> columns = cells->GetColumnsAble();
    caption.SetText(columns ? columns->Get_VisibleCaption(column) : QString());
    // The caption is measured even when there are no rows, so an empty column still fits its
    // title.
    int result = std::max(base, caption.TextWidth(measurer));
    if (hasCurrency) {
        TECSValue amount;
        amount.SetCurrency(Currency::FromDouble(maxCurrency));
        result = std::max(result, amount.TextWidth(measurer));
    }
    if (hasNumber) {
        TECSValue number;
        number.Init(maxNumber, ecsNumber);
        result = std::max(result, number.TextWidth(measurer));
    }
    // Added after the maxima, so it widens whichever text won: cells up to 55, a caption of 60 and
    // an amount of 50 give 60 + 14 = 74.
    return result + 14;
}

TFilterTextParser& FilterTextParserSlot() {
    // One parser for the whole process, returned by reference so that it can be assigned from
    // outside. While it is empty, EditItem falls back to a plain condition.
    static TFilterTextParser slot;
    return slot;
}

namespace {

// One item that sets the operator and value and runs the filter.
QAction* FilterItem(const QString& caption, QObject* guard, std::function<void()> apply,
                    const std::function<void()>& run) {
    // guard is both the parent of the action and the context of the connection, so destroying it
    // removes the two together.
    auto* action = new QAction(caption, guard);
    QObject::connect(action, &QAction::triggered, guard, Guarded([apply = std::move(apply), run] {
                         // The condition has to be written before run is called, or run would work
                         // with the previous one.
                         apply();
                         run();
                     }));
    return action;
}

// The edit field captioned with the column caption; Enter filters by the typed condition.
QAction* EditItem(const QString& caption, const QString& text, TCellsetFilterData* filter, uint32_t style,
                  QObject* guard, const std::function<void()>& run) {
    auto* action = new QWidgetAction(guard);
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(24, 2, 4, 2);
    layout->addWidget(new QLabel(caption, box));
    auto* edit = new QLineEdit(text, box);
    edit->setObjectName(u"FilterEdit"_qs);
    edit->setFixedWidth(130);
    layout->addWidget(edit);
    // The action takes ownership of the box, which was made without a parent.
    action->setDefaultWidget(box);
    action->setText(caption);
    QObject::connect(edit, &QLineEdit::returnPressed, guard, Guarded([edit, filter, style, run] {
                         // Copied before the menu closes, so nothing after that depends on the
                         // edit field.
                         const QString typed = edit->text();
                         // Climbs from the field to the nearest enclosing menu and closes it,
                         // since Enter in an embedded field does not do so by itself.
                         for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget())
                             if (auto* menu = qobject_cast<QMenu*>(w)) {
                                 menu->close();
                                 break;
                             }
                         const TFilterTextParser& parse = FilterTextParserSlot();
                         filter->ECSStyle = style;
                         if (parse) {
                             // A text the parser refuses ends here without running the filter,
                             // though ECSStyle has already been written.
                             if (!parse(typed, style, *filter)) return;
                         } else {
                             // Without a parser the typed text is passed on unparsed, marked by
                             // BySyntax and stored in both value fields.
                             filter->BySyntax = true;
                             filter->Op = FilterOP_Equal;
                             filter->FilterStr = typed;
                             filter->FilterValue = typed;
                         }
                         run();
                     }));
    return action;
}

QString MonthText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // The day is dropped: 15 March 2024 gives "2024年3月".
    return Format(u"%d年%d月", {year, month});
}

} // namespace

QList<QAction*> TCellFilterMenu::Build(TNumberItems kind, TCellsetFilterData* filter, const QString& caption,
                                       QObject* guard, std::function<void()> run) {
    // Value and style are copied now because running any item overwrites them in filter; each item
    // must keep the condition of the cell it was built for.
    const Variant value = filter->FilterValue;
    const uint32_t style = filter->ECSStyle;
    // Returns a closure and changes nothing until the item is triggered. An s of 0 keeps the
    // cell's own style; another value replaces it, as the comparisons with 0 below do with
    // ecsNumber.
    auto set = [filter, style](TFilterOpType op, Variant v, uint32_t s = 0) {
        return [filter, op, v, s, style] {
            filter->BySyntax = false;
            filter->Op = op;
            filter->FilterValue = v;
            filter->ECSStyle = s ? s : style;
        };
    };
    QList<QAction*> items;
    items << FilterItem(u"按选定内容筛选(&S)"_qs, guard, set(FilterOP_Equal, value), run);
    items << FilterItem(u"内容排除筛选(&X)"_qs, guard, set(FilterOP_NotEqual, value), run);
    items << EditItem(caption, CellValueText(value), filter, style, guard, run);
    if (style & (ecsCurrency | ecsNumber)) {
        const QString shown = FormatECSValue(style, value);
        // The grid gets two inclusive comparisons with the cell's value; other kinds get strict
        // ones plus two comparisons with zero.
        if (kind == TNumberItems::Grid) {
            items << FilterItem(u">= "_qs + shown, guard, set(FilterOP_GreateEqual, value), run);
            items << FilterItem(u"<= "_qs + shown, guard, set(FilterOP_LessEqual, value), run);
        } else {
            items << FilterItem(u"> "_qs + shown, guard, set(FilterOP_Greate, value), run);
            items << FilterItem(u"< "_qs + shown, guard, set(FilterOP_Less, value), run);
            items << FilterItem(u">=0"_qs, guard, set(FilterOP_GreateEqual, Variant(0), ecsNumber), run);
            items << FilterItem(u"<=0"_qs, guard, set(FilterOP_LessEqual, Variant(0), ecsNumber), run);
        }
    } else if ((style & ecsDate) && value.VarType() == TVarType::Date) {
        const TDateTime date = value.ToDateTime();
        // The range covers the whole month of the cell's date: for 15 March 2024 it runs from the
        // start of 1 March to the end of 31 March, so times on the last day are meant to fall
        // inside.
        const TVariantRange range{Variant(StartOfTheDay(StartOfTheMonth(date))),
                                  Variant(RangeEndOfTheDay(EndOfTheMonth(date)))};
        // Month conditions are stored in RangeValue; FilterValue keeps what it held before.
        auto between = [filter, style, range](TFilterOpType op) {
            return [filter, style, range, op] {
                filter->BySyntax = false;
                filter->Op = op;
                filter->ECSStyle = style;
                filter->RangeValue = range;
            };
        };
        items << FilterItem(u"= "_qs + MonthText(date), guard, between(FilterOP_BetweenAnd), run);
        items << FilterItem(u"<>"_qs + MonthText(date), guard, between(FilterOP_NotBetweenAnd), run);
    } else if ((style & ecsBoolean) && value.VarType() == TVarType::Boolean) {
        // Both values are offered whatever the cell holds, so the opposite one can be picked
        // directly.
        items << FilterItem(u"= 是(True)"_qs, guard, set(FilterOP_Equal, Variant(true)), run);
        items << FilterItem(u"= 否(False)"_qs, guard, set(FilterOP_Equal, Variant(false)), run);
    } else if ((style & ecsText) && (style & ecsLines)) {
        QStringList lines;
        // Blank lines are dropped before the first three are taken, so a, blank, b, c, d offers a,
        // b and c. Kept lines are not trimmed, so the condition holds the line exactly as stored.
        for (const QString& line : filter->RichValue.ToString().split(u"\r\n"_qs))
            if (!line.trimmed().isEmpty()) lines << line;
        for (const QString& line : lines.mid(0, 3))
            items << FilterItem(u"= "_qs + line, guard, set(FilterOP_Equal, Variant(line)), run);
    }
    return items;
}

QString CommentHintText(const QString& text, const QFontMetrics& metrics) {
    const int maxWidth = 48 * metrics.horizontalAdvance(u'A');
    // Escaping comes first; done after the replacement it would turn the line-break tags into
    // visible text.
    const QString escaped = text.toHtmlEscaped().replace(u"\n"_qs, u"<br>"_qs);
    // The plain text is measured, not the markup. If an A is 8 pixels wide the limit is 384, and a
    // wider text goes into a table of that width, which makes it wrap.
    if (metrics.horizontalAdvance(text) <= maxWidth) return escaped;
    return QStringLiteral("<table width=%1><tr><td>%2</td></tr></table>").arg(maxWidth).arg(escaped);
}

void PopupContextMenu(QWidget* owner, const QList<QAction*>& items, QPoint global) {
    static QPointer<QMenu> shown;
    // A closed menu is kept until the next one opens, and deleteLater lets a handler still running
    // from it finish. The QPointer turns null if the owner has already destroyed the menu.
    if (shown && !shown->isVisible()) shown->deleteLater();
    auto* menu = new QMenu(owner);
    shown = menu;
    for (QAction* item : items) {
        // Items without a parent are given to the menu and go with it; those that have one, such
        // as the filter items under their guard, stay with that owner.
        if (!item->parent()) item->setParent(menu);
        menu->addAction(item);
    }
    // popup returns at once, which is why the menu lives on the heap and not in this function.
    menu->popup(global);
}

bool HasOfferedItems(const QList<QAction*>& items) {
    // An empty list, or one of just separators and hidden items, counts as offering nothing.
    return std::any_of(items.begin(), items.end(),
                       [](const QAction* item) { return item->isVisible() && !item->isSeparator(); });
}

void OpenFilterResult(IViewWindow* window, const Ref<IInterface>& result) {
    if (!window || !result) return;
    // A window without a route leaves the result unopened, with no message.
    if (const Ref<IRoute> route = window->Get_Route()) route->Push(result);
}

} // namespace kv
