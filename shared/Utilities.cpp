/*
 * Trims and lower-cases wide texts, converts them to and from UTF-8 and to UTF-16, and decides
 * whether a privilege change took effect, all without platform calls. Both outgoing conversions
 * run through ForEachCodePoint, which joins surrogate pairs and replaces what is no character, so
 * their encoders receive only valid code points. WideFromUtf8 goes the other way and does its own
 * checking. The size of wchar_t, settled at compile time, decides whether pairs are joined and
 * split.
 */
#include "shared/Utilities.h"

std::wstring TrimAtNul(const std::wstring& text) {
  const auto nul = text.find(L'\0');
  return nul == std::wstring::npos ? text : text.substr(0, nul);
}

std::wstring TrimSpaces(const std::wstring& text) {
  const auto first = text.find_first_not_of(L' ');
  // A text of spaces only ends here; past this point both positions exist. In "  a b " they are 2
  // and 4, which gives the 3 characters "a b".
  if (first == std::wstring::npos) return {};
  const auto last = text.find_last_not_of(L' ');
  return text.substr(first, last - first + 1);
}

std::wstring TrimTrailingSpaces(const std::wstring& text) {
  const auto last = text.find_last_not_of(L' ');
  return last == std::wstring::npos ? std::wstring{} : text.substr(0, last + 1);
}

namespace {

wchar_t LowerChar(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  auto shifted = [c](std::uint32_t by) { return static_cast<wchar_t>(static_cast<std::uint32_t>(c) + by); };
  if (u >= L'A' && u <= L'Z') return shifted(32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return shifted(32);  // Latin-1, not the multiplication sign
  if (u >= 0x100 && u <= 0x17F) {
    // Latin Extended-A pairs upper/lower case on even/odd code points, with
    // the pairing shifted by one in 0x139-0x148 and 0x179-0x17E.
    if (u == 0x178) return static_cast<wchar_t>(0xFF);
    const bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // Of these, 0x130 and 0x138 are even and the next rule would shift them: 0x130 to the dotless
    // i, 0x138 to 0x139, a capital letter.
    if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return c;
    // 0x100 becomes 0x101 by the even rule and 0x139 becomes 0x13A by the odd one, while 0x13A,
    // already lower case, stays.
    if (oddUpper ? (u % 2 == 1) : (u % 2 == 0)) return shifted(1);
    return c;
  }
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return shifted(32);  // Greek
  if (u >= 0x410 && u <= 0x42F) return shifted(32);                // Cyrillic
  if (u >= 0x400 && u <= 0x40F) return shifted(80);
  return c;
}

}  // namespace

std::wstring LowerCase(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) c = LowerChar(c);
  return out;
}

bool PrivilegeChangeMade(bool adjusted, std::uint32_t lastError) { return adjusted && lastError == 0; }

namespace {

// The characters of a wide text, each handed to put as a code point.
template <class Put>
void ForEachCodePoint(const std::wstring& text, Put&& put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      const bool high = c >= 0xD800 && c <= 0xDBFF;
      const auto next = i + 1 < text.size() ? static_cast<std::uint32_t>(text[i + 1]) : 0u;
      if (high && next >= 0xDC00 && next <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i keeps
        // the second half from being read again.
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    // With pairs joined above, a surrogate that is left stands alone. Where wchar_t has four bytes
    // no pairs are joined, so each surrogate ends here.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    put(c);
  }
}

}  // namespace

std::u16string Utf16Text(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](std::uint32_t c) {
    if (c >= 0x10000) {
      // The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
      // D83D and whose lower ten give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  });
  return out;
}

// Nothing is checked here: a surrogate would be written as three bytes, so a caller with numbers
// of its own must rule those out first. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
  auto byte = [&](std::uint32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

std::string Utf8Text(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](std::uint32_t c) { AppendUtf8(out, c); });
  return out;
}

std::wstring WideFromUtf8(const std::string& text) {
  std::wstring out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0xFFFD;
    std::size_t len = 1;
    // The lowest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    std::uint32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2; c = b & 0x1Fu; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3; c = b & 0x0Fu; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4; c = b & 0x07u; min = 0x10000;
    } else {
      len = 0;
    }
    if (len > 1) {
      // Tested before the loop, so that a sequence cut short at the end is not read past the text.
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto cb = static_cast<unsigned char>(text[i + k]);
        if ((cb & 0xC0) != 0x80) ok = false;
        c = (c << 6) | (cb & 0x3Fu);
      }
      if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
        // Only the first byte is given up and reading resumes at the next: E2 82 41 becomes
        // U+FFFD, U+FFFD and "A".
        len = 1;
      }
    }
    if (len == 0) {
      c = 0xFFFD;
      len = 1;
    }
    if constexpr (sizeof(wchar_t) == 2) {
      // UTF-16: a character beyond the first plane takes two units.
      if (c >= 0x10000) {
        out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        c = 0xDC00 + ((c - 0x10000) & 0x3FF);
      }
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}
