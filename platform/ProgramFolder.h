// The folder of the running program, where "Kurvex.ini" and "help000.dat" are looked for.
#pragma once

#include <QString>

// The executable's folder, without a trailing separator.
QString ProgramFolder();
// The folder joined with a file name ("<folder>/name").
QString ProgramFolderFile(const QString &name);
// Tests point the program folder at a temporary folder; an empty string restores the real one.
void SetProgramFolderForTesting(const QString &folder);
