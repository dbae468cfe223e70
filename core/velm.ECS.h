// Cell values: the 32-bit style word that every shown, printed or exported cell carries,
// with the meaning of each bit fixed here for the whole program. Kind bits sit in the top
// byte; when several are set, the first of number, currency, text, date, boolean, masked
// decides the text. Bit 0x00000008 is unused and stays zero.
#pragma once

#include <cstdint>

namespace kv {

using ECSStyle = uint32_t;

inline constexpr ECSStyle ecsDate = 0x80000000u;        // date; 0 shows empty
inline constexpr ECSStyle ecsNumber = 0x40000000u;      // thousands separators, up to 8 decimals
inline constexpr ECSStyle ecsCurrency = 0x20000000u;    // thousands separators, 2 decimals
inline constexpr ECSStyle ecsText = 0x10000000u;        // free text, may hold several lines
inline constexpr ECSStyle ecsBold = 0x08000000u;
inline constexpr ECSStyle ecsSum = 0x04000000u;         // the footer shows the column's total
inline constexpr ECSStyle ecsMasked = 0x02000000u;      // shown as "***"
inline constexpr ECSStyle ecsBoolean = 0x01000000u;     // "是"/"否", drawn as a check box
inline constexpr ECSStyle ecsColorViolet = 0x00800000u;
inline constexpr ECSStyle ecsColorOlive = 0x00400000u;
inline constexpr ECSStyle ecsColorGray = 0x00200000u;
inline constexpr ECSStyle ecsColorRed = 0x00100000u;
inline constexpr ECSStyle ecsLedger = 0x00080000u;      // money in ledger digit columns
inline constexpr ECSStyle ecsAlignRight = 0x00040000u;
inline constexpr ECSStyle ecsAlignCenter = 0x00020000u;
inline constexpr ECSStyle ecsAlignLeft = 0x00010000u;
inline constexpr ECSStyle ecsHref = 0x00008000u;        // link text
inline constexpr ECSStyle ecsHtml = 0x00004000u;        // rich value of kind 0x4000 is HTML
inline constexpr ECSStyle ecsPercentAlt = 0x00002000u;
inline constexpr ECSStyle ecsPercent = 0x00001000u;
inline constexpr ECSStyle ecsPickList = 0x00000800u;    // editor: drop-down pick list
inline constexpr ECSStyle ecsEllipsis = 0x00000400u;    // editor: ellipsis button
inline constexpr ECSStyle ecsButton = 0x00000200u;
inline constexpr ECSStyle ecsLines = 0x00000100u;       // rich value of kind 0x100 lists values
inline constexpr ECSStyle ecsWideNumber = 0x00000080u;
inline constexpr ECSStyle ecsAmountWord = 0x00000040u;  // carried by some amount words; no effect
inline constexpr ECSStyle ecsWideColumn = 0x00000020u;
inline constexpr ECSStyle ecsBoolCaption = 0x00000010u;
inline constexpr ECSStyle ecsMarkError = 0x00000004u;
inline constexpr ECSStyle ecsMarkWarning = 0x00000002u;
inline constexpr ECSStyle ecsComment = 0x00000001u;     // rich value of kind 1 is a comment

} // namespace kv
