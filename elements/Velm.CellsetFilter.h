// The filter language of lists: a condition typed over one column (">=100", "like abc",
// "in (a,b)", "1..5", "between 1 and 5", blank-separated words) is parsed into a
// TCellsetFilterData, and a cell value is tested against it. A word filter also finds Chinese
// text by the pinyin initials of its characters (zg finds 中国).
// Invariants:
//  1. Parsing walks the text once, without recursion: a text of any length or nesting either
//     parses or raises an Exception with a message naming the text; nothing else escapes.
//  2. Matching never raises: a value that cannot be converted or compared does not match.
#pragma once

#include "core/uTypedef.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

// Fills BySyntax, Op, FilterStr, ListWord and range from the typed text; ColumnIndex and
// ECSStyle are the caller's. The operator words are tested in a fixed order against the
// start of the text (plain prefix test, letters in any case): "=>" ">=" "<=" "=<" "=" "<>"
// ">" "<" "inlike" "in" "not in" "notin" "like" "unlike" "between". Without a word, "a..b" is
// a range, and a text with blanks is a word list (exact on number and money columns, substring
// elsewhere); one word is equality on number and money columns, substring elsewhere.
// Raises Exception for "between" without " and " (no usable range).
void ParseCellsetFilter(const QString& Text, uint32_t ColumnStyle, TCellsetFilterData& Filter);

// The compare value of a filter text by the column's style bits: money, integer or real,
// date, boolean; the text itself when it does not convert.
Variant FilterValueFromText(const QString& Text, uint32_t Style);

// True when the cell value (with the cell's own style bits) passes the filter.
bool CellValueMatchFilter(const Variant& Value, uint32_t Style, const TCellsetFilterData& Filter);

// The lines of the text split at Separator, lines empty after trimming dropped; the kept
// lines are not trimmed and duplicates stay.
QStringList SplitFilterWords(const QString& Text, const QString& Separator);
// The trimmed text begins with "(" and ends with ")".
bool IsParenthesized(const QString& Text);
// The trimmed text without the parentheses when it is parenthesized, else the trimmed text.
QString StripParentheses(const QString& Text);

} // namespace kv
