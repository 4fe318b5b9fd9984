#pragma once

#include <string>

// The window toolkit's set-up at start: the program's own control classes,
// the skin zip linked into the executable, and the string table of the
// interface language ("lang/<language>.xml"), which also becomes the table
// behind GetStringTableText. A build without a skin or a language without a
// table is not reported: windows then lack layouts, or show their text ids.
// UI thread, once, after the language is chosen.
void InitSkin(const std::string& language);

// Whether the linked skin holds a string table for the language code.
bool SkinHasStringTable(const std::string& code);
