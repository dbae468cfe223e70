#!/usr/bin/env python3
"""Writes core/Velm.CnPinyin.Table.h: the pinyin initial of every second-level GB2312
character (codes 0xD8A1..0xF7FE), which are ordered by radical, not by reading, so that no
code range can tell their initials.

The readings come from the Unihan database of the Debian package unicode-data
(/usr/share/unicode/Unihan_Readings.txt.bz2; Unicode licence). For each character the
customary reading (kMandarin) counts, else the first reading of kHanyuPinyin, kXHC1983 or
kTGHZ2013; its first letter without tone mark is the initial. Characters without any
reading are left out.

Run by hand after `apt-get install unicode-data`, from the source folder:
    python3 scripts/make_pinyin_table.py
The build never runs it; the written file is committed.
"""

import bz2
import sys
import unicodedata
from pathlib import Path

READINGS = Path("/usr/share/unicode/Unihan_Readings.txt.bz2")
TARGET = Path(__file__).resolve().parent.parent / "core" / "Velm.CnPinyin.Table.h"
FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013")


def first_reading(field, value):
    if field in ("kHanyuPinyin", "kXHC1983", "kTGHZ2013"):
        # "10009.010:jī,qí" (several locations may precede their readings)
        value = value.split(" ")[0].split(":", 1)[1]
    return value.split(" ")[0].split(",")[0]


def initial_of(reading):
    letter = unicodedata.normalize("NFD", reading)[0].lower()
    if not ("a" <= letter <= "z"):
        raise ValueError("reading without a Latin initial: " + reading)
    return letter


def load_readings():
    readings = {}
    with bz2.open(READINGS, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in FIELDS:
                readings.setdefault(chr(int(code[2:], 16)), {})[field] = value
    return readings


def main():
    readings = load_readings()
    entries = []
    for lead in range(0xD8, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                char = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            known = readings.get(char, {})
            field = next((f for f in FIELDS if f in known), None)
            if field is None:
                continue
            entries.append(char + "=" + initial_of(first_reading(field, known[field])))

    rows = [entries[i:i + 24] for i in range(0, len(entries), 24)]
    body = "\n".join('    u"' + "\\r".join(row) + ('\\r"' if i + 1 < len(rows) else '"')
                     for i, row in enumerate(rows))
    TARGET.write_text(
        "// Written by scripts/make_pinyin_table.py from the Unihan readings of the package\n"
        "// unicode-data; change the script, not this file. The pinyin initials of the\n"
        "// second-level GB2312 characters, in code order: entries \"character=initial\"\n"
        "// separated by CR. Included by Velm.CnPinyin.cpp only.\n"
        "#pragma once\n\n"
        "namespace kv {\n\n"
        f"inline constexpr int PinyinSecondLevelCount = {len(entries)};\n"
        "inline constexpr char16_t PinyinSecondLevelTable[] =\n"
        + body + ";\n\n"
        "} // namespace kv\n",
        encoding="utf-8")
    print(f"{len(entries)} characters written to {TARGET}", file=sys.stderr)


if __name__ == "__main__":
    main()
