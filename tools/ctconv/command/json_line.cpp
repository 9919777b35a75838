/*
 * Builds one-line JSON objects in a string and parses JSON text back into a tree of JSONVALUEs.
 * Writing goes through Key, which adds the comma and the name and leaves the caller to append
 * exactly one value. Reading is a recursive descent over a single shared position, and Value gives
 * up at the first error. JsonQuoted and the parser's String are two halves of one byte-exact
 * scheme, so a change to the escapes of one needs its match in the other.
 */
#include "tools/ctconv/command/json_line.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of the valid UTF-8 sequence at text[i], 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  // Past the end this reads as 0, which is below every continuation range, so a sequence cut short
  // by the end of the text fails without a length check.
  const auto Byte = [&](size_t j) { return j < text.size() ? static_cast<unsigned char>(text[j]) : 0u; };
  const unsigned by = Byte(i);
  const auto Continues = [&](size_t j, unsigned nLow, unsigned nHigh) {
    return Byte(j) >= nLow && Byte(j) <= nHigh;
  };
  if (by < 0x80) return 1;
  if (by >= 0xC2 && by <= 0xDF) return Continues(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (by >= 0xE0 && by <= 0xEF) {
    // Two lead bytes narrow the second byte: after 0xE0 anything below 0xA0 would be overlong, and
    // 0xED 0xA0 would begin the surrogate U+D800.
    const unsigned nLow = by == 0xE0 ? 0xA0 : 0x80, nHigh = by == 0xED ? 0x9F : 0xBF;
    return Continues(i + 1, nLow, nHigh) && Continues(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (by >= 0xF0 && by <= 0xF4) {
    // In the same way 0xF0 needs 0x90 or more to reach U+10000, and 0xF4 0x90 would already be
    // U+110000.
    const unsigned nLow = by == 0xF0 ? 0x90 : 0x80, nHigh = by == 0xF4 ? 0x8F : 0xBF;
    return Continues(i + 1, nLow, nHigh) && Continues(i + 2, 0x80, 0xBF) && Continues(i + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Does not check its argument; String keeps surrogates out. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
void AppendUtf8(uint32_t nPoint, std::string* pText) {
  if (nPoint < 0x80) {
    pText->push_back(static_cast<char>(nPoint));
  } else if (nPoint < 0x800) {
    pText->push_back(static_cast<char>(0xC0 | (nPoint >> 6)));
    pText->push_back(static_cast<char>(0x80 | (nPoint & 0x3F)));
  } else if (nPoint < 0x10000) {
    pText->push_back(static_cast<char>(0xE0 | (nPoint >> 12)));
    pText->push_back(static_cast<char>(0x80 | ((nPoint >> 6) & 0x3F)));
    pText->push_back(static_cast<char>(0x80 | (nPoint & 0x3F)));
  } else {
    pText->push_back(static_cast<char>(0xF0 | (nPoint >> 18)));
    pText->push_back(static_cast<char>(0x80 | ((nPoint >> 12) & 0x3F)));
    pText->push_back(static_cast<char>(0x80 | ((nPoint >> 6) & 0x3F)));
    pText->push_back(static_cast<char>(0x80 | (nPoint & 0x3F)));
  }
}

// Holds the text by reference, so the text must outlive the parser.
class JSONPARSER {
 public:
  explicit JSONPARSER(const std::string& text) : m_text(text) {}

  bool ParseWhole(JSONVALUE* pValue) {
    if (!Value(pValue, 0)) return false;
    SkipSpace();
    return m_i == m_text.size();
  }

 private:
  // The outermost value has depth 0, so 65 arrays inside one another parse and a 66th fails. This
  // bounds the recursion of Value, and with it the stack.
  static constexpr int kMaxNesting = 64;

  void SkipSpace() {
    while (m_i < m_text.size() && std::strchr(" \t\r\n", m_text[m_i]) != nullptr) ++m_i;
  }
  // The space is consumed even when the character does not match, so a caller can go on to try
  // something else from the same place.
  bool Take(char c) {
    SkipSpace();
    if (m_i >= m_text.size() || m_text[m_i] != c) return false;
    ++m_i;
    return true;
  }
  bool Word(const char* pszWord) {
    const size_t cb = std::strlen(pszWord);
    if (m_text.compare(m_i, cb, pszWord) != 0) return false;
    m_i += cb;
    return true;
  }
  bool Hex4(uint32_t* pnUnit) {
    if (m_i + 4 > m_text.size()) return false;
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = m_text[m_i++];
      const int nDigit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (nDigit < 0) return false;
      n = n * 16 + static_cast<uint32_t>(nDigit);
    }
    *pnUnit = n;
    return true;
  }
  // Appends to the text it is given, so callers pass an empty one. Bytes from 0x80 up are copied
  // without a UTF-8 check.
  bool String(std::string* pText) {
    if (!Take('"')) return false;
    while (m_i < m_text.size()) {
      const char c = m_text[m_i++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        pText->push_back(c);
        continue;
      }
      if (m_i >= m_text.size()) return false;
      const char cEscape = m_text[m_i++];
      const char* pszFrom = "\"\\/bfnrt";
      const char* pszTo = "\"\\/\b\f\n\r\t";
      // The test for 0 is needed because strchr would find the terminator of pszFrom and count it
      // as an escape.
      if (const char* pAt = cEscape != 0 ? std::strchr(pszFrom, cEscape) : nullptr) {
        pText->push_back(pszTo[pAt - pszFrom]);
        continue;
      }
      uint32_t nUnit = 0;
      if (cEscape != 'u' || !Hex4(&nUnit)) return false;
      uint32_t nLow = 0;
      if (nUnit >= 0xD800 && nUnit <= 0xDBFF && m_text.compare(m_i, 2, "\\u") == 0) {
        const size_t nAt = m_i;
        m_i += 2;
        if (Hex4(&nLow) && nLow >= 0xDC00 && nLow <= 0xDFFF) {
          AppendUtf8(0x10000 + ((nUnit - 0xD800) << 10) + (nLow - 0xDC00), pText);
          continue;
        }
        m_i = nAt;
      }
      if (nUnit >= 0xDC80 && nUnit <= 0xDCFF) {
        pText->push_back(static_cast<char>(nUnit - 0xDC00));  // an escaped byte
      } else if (nUnit >= 0xD800 && nUnit <= 0xDFFF) {
        return false;  // a lone surrogate ctconv never writes
      } else {
        AppendUtf8(nUnit, pText);
      }
    }
    return false;
  }
  bool Value(JSONVALUE* pValue, int nDepth) {
    if (nDepth > kMaxNesting) return false;
    SkipSpace();
    if (m_i >= m_text.size()) return false;
    const char c = m_text[m_i];
    if (c == '"') {
      pValue->kind = JSONVALUE::KIND::STRING;
      return String(&pValue->text);
    }
    if (c == '{') {
      pValue->kind = JSONVALUE::KIND::OBJECT;
      ++m_i;
      if (Take('}')) return true;
      do {
        std::string key;
        JSONVALUE value;
        // Key and value are stored only once both have parsed, which keeps the two vectors in
        // step. After a comma a new key is required, so a trailing comma fails.
        if (!String(&key) || !Take(':') || !Value(&value, nDepth + 1)) return false;
        pValue->keys.push_back(std::move(key));
        pValue->values.push_back(std::move(value));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      pValue->kind = JSONVALUE::KIND::ARRAY;
      ++m_i;
      if (Take(']')) return true;
      do {
        pValue->items.emplace_back();
        if (!Value(&pValue->items.back(), nDepth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    // The kind is left alone here, which relies on the value being freshly constructed and so
    // already NUL.
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      pValue->kind = JSONVALUE::KIND::BOOL;
      // Either word has just been passed, so the letters before the position tell them apart:
      // "true" ends in "ue", "false" in "se".
      pValue->text = m_text[m_i - 1] == 'e' && m_text[m_i - 2] == 'u' ? "true" : "false";
      return true;
    }
    const size_t nStart = m_i;
    while (m_i < m_text.size() && std::strchr("+-.0123456789eE", m_text[m_i]) != nullptr) ++m_i;
    if (m_i == nStart) return false;
    pValue->kind = JSONVALUE::KIND::NUMBER;
    // Kept as written instead of converted, so a large integer loses no digits.
    pValue->text = m_text.substr(nStart, m_i - nStart);
    return true;
  }

  const std::string& m_text;
  size_t m_i = 0;
};

}  // namespace

std::string JsonQuoted(const std::string& text) {
  std::string quoted = "\"";
  char szEscape[8];
  for (size_t i = 0; i < text.size();) {
    const unsigned char by = static_cast<unsigned char>(text[i]);
    const size_t cbSequence = Utf8SequenceAt(text, i);
    if (cbSequence > 1) {
      quoted.append(text, i, cbSequence);
      i += cbSequence;
      continue;
    }
    if (by == '"' || by == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(by);
    } else if (by >= 0x80) {
      std::snprintf(szEscape, sizeof szEscape, "\\udc%02x", by);
      quoted += szEscape;
    } else if (by < 0x20 || by == 0x7F) {
      // Escaping line breaks along with the other control characters keeps the object on one line.
      std::snprintf(szEscape, sizeof szEscape, "\\u%04x", by);
      quoted += szEscape;
    } else {
      quoted += static_cast<char>(by);
    }
    ++i;
  }
  return quoted + "\"";
}

void JSONLINE::Number(const char* pszKey, double dValue) {
  char szValue[64];
  std::snprintf(szValue, sizeof szValue, "%.10g", dValue);
  // JSON has no infinity or NaN, so these are written as null; other values keep ten significant
  // digits.
  Key(pszKey) += std::isfinite(dValue) ? szValue : "null";
}

void JSONLINE::Texts(const char* pszKey, const std::vector<std::string>& values) {
  std::string& line = Key(pszKey);
  line += '[';
  for (size_t i = 0; i < values.size(); ++i) line += (i == 0 ? "" : ",") + JsonQuoted(values[i]);
  line += ']';
}

void JSONLINE::Objects(const char* pszKey, const std::vector<std::string>& objects) {
  std::string& line = Key(pszKey);
  line += '[';
  for (size_t i = 0; i < objects.size(); ++i) line += (i == 0 ? "" : ",") + objects[i];
  line += ']';
}

std::string& JSONLINE::Key(const char* pszKey) {
  // A size of 1 means the line is still just the opening brace, so the first member gets no comma.
  m_line += (m_line.size() == 1 ? "" : ",") + JsonQuoted(pszKey) + ":";
  return m_line;
}

// The first of several equal keys wins. A value that is not an object has no keys and gives null,
// so callers need not test the kind first. The pointer is into this value and lasts only while its
// members stay unchanged.
const JSONVALUE* JSONVALUE::Member(const char* pszKey) const {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == pszKey) return &values[i];
  }
  return nullptr;
}

// Whatever the value held before is cleared. After a failure it may hold the part parsed so far,
// so use it only on true.
bool ParseJson(const std::string& text, JSONVALUE* pValue) {
  *pValue = JSONVALUE();
  return JSONPARSER(text).ParseWhole(pValue);
}
