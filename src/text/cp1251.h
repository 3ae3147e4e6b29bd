#pragma once

#include <string>
#include <string_view>

namespace veldmap {

// The one codec between the program's Windows-1251 bytes and Unicode. Every byte maps to one code
// point and back, so no byte is lost on the way out and in; 0x98, which has no character in the
// code page, stands for U+0098.

// Code point of one Windows-1251 byte.
char32_t Cp1251ToUnicode(unsigned char byte);
// Byte of a code point, or `missing` when the code page has no such character.
unsigned char UnicodeToCp1251(char32_t code, unsigned char missing = '?');

// Windows-1251 bytes to UTF-8 text.
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 text to Windows-1251 bytes; characters the code page lacks (and malformed UTF-8) become
// `missing`.
std::string Utf8ToCp1251(std::string_view utf8, char missing = '?');

// Upper case by the code page (Latin and Cyrillic letters, Ё and the other Cyrillic extras).
char Cp1251Upper(char c);
std::string Cp1251Upper(std::string_view bytes);

}  // namespace veldmap
