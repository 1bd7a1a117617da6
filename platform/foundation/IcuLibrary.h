#pragma once
// ICU (libicuuc, libicui18n and the data library behind them) is opened with the first
// regular expression, transliteration, break iteration, case folding or text conversion,
// not when the program starts: linked, its loading and relocation cost every start-up
// more than a millisecond, though the first screen calls none of it.
//
// The code calls ICU's C API (its C++ classes could not be reached through a table):
// the functions it calls are defined in IcuFunctions.cpp, each forwarding to the opened
// library. A function missing there is a link error, not a run-time one. A machine
// without ICU stops the program with the reason at the first such call.
namespace fnd {

class LoadedLibrary;
const LoadedLibrary& icuLibrary();

}  // namespace fnd
