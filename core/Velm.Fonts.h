// The program's fonts: the families the set-up installs that draw the Windows font names the
// program and its stored pages ask for (宋体, 黑体, Tahoma, ...), the same on screen, in print,
// in the preview and in PDF files. Every font the program builds by name comes from here; it
// never lets the machine's own font choice pick a face for Chinese text.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace kv {

// The installed families that draw Family, in the order tried: a Windows name gets the
// program's families, any other name keeps itself first and is followed by them, so a glyph
// one family lacks comes from a known font.
QStringList FontFamilies(const QString& Family);

// A font of Family drawn through FontFamilies; PointSize is left as Qt's default when <= 0.
QFont ProgramFont(const QString& Family, int PointSize = -1);

// Maps every Windows name through Qt's font substitutions (so fonts that pages and files name
// alone resolve the same way) and makes the application font the program's face at the
// platform's size. Runs by itself when a GUI application object is made (every program that
// links core links this unit); calling it again changes nothing.
void InstallProgramFonts();

} // namespace kv
