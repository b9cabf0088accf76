// The conversions between the program's UTF-8 names and the system's UTF-16
// ones, at the edge of the Windows platform layer.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/wide_names.h"

namespace {

// Empty text counts as ASCII, so code_page_to_utf8 returns it before asking the system for a
// length.
bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// The result never has more units than the input has bytes: four bytes give two units at most, and
// a rejected byte gives one.
std::wstring to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The sequence's length, its lowest code point and the lead's bits.
    std::size_t len = 1;
    char32_t min = 0;
    char32_t cp = lead;
    // C0 and C1 are left out because they could only spell code points below 0x80, which take one
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
      min = 0x80;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      min = 0x800;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      min = 0x10000;
      cp = lead & 0x07u;
    } else if (lead >= 0x80) {
      len = 0;  // a continuation byte or a lead that starts nothing valid
    }
    // The length is checked first, so the loop below never reads past the end of a name cut off
    // mid-sequence.
    bool valid = len > 0 && i + len <= utf8.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates are
    // let through on purpose, so ED A0 80 gives D800 back.
    valid = valid && cp >= min && cp <= 0x10FFFF;
    if (!valid) {
      out.push_back(L'\xFFFD');
      // Only the lead is skipped and the next byte is examined afresh: E2 82 41 becomes two U+FFFD
      // and then "A".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xF600, which gives the pair D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FFu)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    // A high surrogate without its partner keeps its value and falls to the three-byte branch
    // below, as does a lone low one.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t trail = static_cast<char16_t>(wide[i + 1]);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (trail - 0xDC00);
        // The trail unit is consumed here as well, or it would be written a second time on its
        // own.
        ++i;
      }
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string code_page_to_utf8(std::string_view text, unsigned code_page) {
  std::string same(text);
  // The system call takes the length as an int, hence the upper limit.
  if (is_ascii(text) || text.size() > 0x7FFFFFFF) return same;
  const int len = static_cast<int>(text.size());
  // With no buffer given, this call only returns the number of UTF-16 units needed; the second one
  // converts.
  const int wide_len = MultiByteToWideChar(code_page, 0, text.data(), len, nullptr, 0);
  if (wide_len <= 0) return same;
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  if (MultiByteToWideChar(code_page, 0, text.data(), len, wide.data(), wide_len) != wide_len)
    return same;
  return to_utf8(wide);
}
