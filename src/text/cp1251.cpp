/*
 * Converts text between Windows-1251 bytes and UTF-8 by way of Unicode code points, and
 * upper-cases text that stays in Windows-1251. Both directions rest on one table for the upper 128
 * bytes: decoding indexes it, encoding searches it backwards from code to byte. Malformed UTF-8
 * and characters the code page lacks are not reported; the caller's replacement byte takes their
 * place. The functions keep no state between calls, so they need no order.
 */
#include "text/cp1251.h"

#include <cstdint>

namespace veldmap {
namespace {

// Code points of the bytes 0x80..0xFF; 0x98 has no character and keeps U+0098.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The lead byte tells the length and holds the top bits; every byte after it carries six more.
// U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80]};
}

// Undoes Cp1251ToUnicode for every byte, 0x98 included. A result equal to `missing` may also be a
// real character, so it does not prove a failure.
unsigned char UnicodeToCp1251(char32_t code, unsigned char missing) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  // U+0416 lies 6 past U+0410 and becomes 0xC6.
  if (code >= 0x0410 && code <= 0x044F) return static_cast<unsigned char>(0xC0 + (code - 0x0410));
  // The Cyrillic block above is contiguous; the 64 others are few enough to scan.
  for (int i = 0; i < 64; ++i) {
    if (kHigh[i] == code) return static_cast<unsigned char>(0x80 + i);
  }
  return missing;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Most upper bytes take two bytes in UTF-8; the few that take three, such as the euro sign, can
  // still make the string grow.
  out.reserve(bytes.size() * 2);
  for (char b : bytes) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(b)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8, char missing) {
  std::string out;
  // Each byte written uses up at least one byte read, so this is enough.
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      c = b0 & 0x07;
    } else {
      // A continuation byte without a lead, or a byte from 0xF8 up, is replaced alone.
      out.push_back(missing);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool ok = i + static_cast<std::size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto bk = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((bk & 0xC0) != 0x80) {
        ok = false;
      } else {
        // For 0xD0 0x96, c goes from 0x10 to 0x10 << 6 | 0x16 = 0x0416.
        c = (c << 6) | (bk & 0x3F);
      }
    }
    if (!ok) {
      out.push_back(missing);
      // Steps over the lead byte only, so the bytes after it are decoded afresh: 0xE2 followed by
      // "A" gives the replacement and then "A".
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(UnicodeToCp1251(c, static_cast<unsigned char>(missing))));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

char Cp1251Upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  if (b >= 0xE0) return static_cast<char>(b - 32);  // а..я
  // These letters lie outside the regular rows, and the distance to their capitals varies: 16 for
  // 0xB8, 1 for 0xB3.
  switch (b) {
    case 0xB8:
      return static_cast<char>(0xA8);  // ё
    case 0x83:
      return static_cast<char>(0x81);  // ѓ
    case 0x90:
      return static_cast<char>(0x80);  // ђ
    case 0x9A:
      return static_cast<char>(0x8A);  // љ
    case 0x9C:
      return static_cast<char>(0x8C);  // њ
    case 0x9D:
      return static_cast<char>(0x8D);  // ќ
    case 0x9E:
      return static_cast<char>(0x8E);  // ћ
    case 0x9F:
      return static_cast<char>(0x8F);  // џ
    case 0xA2:
      return static_cast<char>(0xA1);  // ў
    case 0xB3:
      return static_cast<char>(0xB2);  // і
    case 0xB4:
      return static_cast<char>(0xA5);  // ґ
    case 0xBA:
      return static_cast<char>(0xAA);  // є
    case 0xBC:
      return static_cast<char>(0xA3);  // ј
    case 0xBE:
      return static_cast<char>(0xBD);  // ѕ
    case 0xBF:
      return static_cast<char>(0xAF);  // ї
    default:
      return c;
  }
}

// Works byte for byte, so length and offsets stay those of the input, and 0 bytes pass through.
std::string Cp1251Upper(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = Cp1251Upper(c);
  return out;
}

}  // namespace veldmap
