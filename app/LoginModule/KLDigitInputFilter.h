#pragma once
// What the sign-in page takes from typed or pasted text for a phone number or a one-time
// code: decimal digits only, those of other scripts (Thai, Arabic-Indic, full-width, ...)
// as their ASCII digit. Terminal control sequences (ESC or CSI, their parameters and final
// byte; ESC ], P, X, ^ and _ strings up to their terminator) are dropped whole first, so a
// pasted "ESC[2J" leaves no "2" behind. Every other character is dropped.
#include <cstddef>
#include <string>

class KLDigitInputFilter {
public:
    // The ASCII digits of `text` (UTF-8). When `digitsBefore` is given, it receives how
    // many of them come from characters before the UTF-16 index `utf16Cursor`.
    static std::string asciiDigits(const std::string& text, size_t utf16Cursor = 0, size_t* digitsBefore = nullptr);
};
