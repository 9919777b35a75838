// Resource modules off Windows: the string tables of a .rc source, read into
// memory. Only what windres accepts in a string-table source is read:
//
//   #pragma code_page(65001)        lines starting with # are skipped
//   LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
//   STRINGTABLE [options] BEGIN     or {
//     28736, "text"                 the comma is optional; "a" "b" joins
//   END                             or }
//
// and // or /* */ comments. Texts are UTF-8, with the C escapes and "" for a
// quote. Anything else makes the whole module fail to load.
#include "platform/resource_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses a string-table source file into heap-held UTF-16 texts and looks them up by number.
// LoadResourceModule reads the file into memory and hands it to ReadModule, which pulls tokens one
// at a time through an RCREADER and lets AddString copy each finished row into the module. The
// parse functions share the token the reader stands on, so each has to leave it where its caller
// expects. A false result from any of them travels up to LoadResourceModule, which frees the
// partly filled module and returns null. After loading, LoadStringW only reads the module, until
// FreeResourceModule releases the texts, the array and the module.
constexpr uint32_t RESOURCE_MAGIC = 0x52455354;  // "REST"
constexpr long MAX_MODULE_BYTES = 1 << 20;
constexpr int MAX_STRING_UNITS = 65535;  // a string-table entry counts its units in 16 bits

// One row of a table. The text is a separate malloc block owned by the module, so it stays valid
// when the array of rows moves in a realloc.
struct RESOURCESTRING {
  UINT uId;
  int cchText;  // UTF-16 units, terminator excluded
  WCHAR* pszText;
};

// What an HMODULE points to here. The tag comes first and is checked by ModuleOf before the other
// fields are used; nStrings counts only finished rows, while nCapacity counts allocated ones.
struct RESOURCEMODULE {
  uint32_t dwMagic;
  int nStrings;
  int nCapacity;
  RESOURCESTRING* pStrings;
};

// BAD covers both bytes that start no token and tokens that fail midway. No grammar rule accepts
// it, so it ends the parse without a separate error path.
enum class TOKEN { END_OF_TEXT, WORD, NUMBER, STRING, COMMA, OPEN_BRACE, CLOSE_BRACE, BAD };

// The source as bytes, and the token the reader stands on.
struct RCREADER {
  const char* pText;
  size_t cbText;
  size_t iPos;
  // True while only blanks or comments have been passed since the last line break; it decides
  // whether a # opens a skipped line.
  bool bLineStart;
  TOKEN token;
  // Points into the source text and has no terminator, so it has to be used together with cbToken.
  const char* pToken;  // WORD: its first byte
  size_t cbToken;
  uint32_t nNumber;  // NUMBER
  // STRING: the text in UTF-16, grown with realloc, owned by the reader.
  WCHAR* pszUnits;
  // Units in the current text. It falls back to 0 for each new STRING token while the buffer and
  // its capacity are kept for reuse.
  int cchUnits;
  int cchCapacity;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns the digit's value, or -1 for any other character, which the callers use as their stop
// signal.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Adds one UTF-16 unit and keeps the text terminated. It fails at the 65535-unit limit or when
// memory runs out; the old buffer then still belongs to the reader, and ReadModule frees it.
bool AppendUnit(RCREADER* pReader, uint32_t nUnit) {
  if (pReader->cchUnits >= MAX_STRING_UNITS) return false;
  // The extra 1 keeps a slot for the terminator: with a capacity of 64, the 64th unit already
  // triggers growth to 128.
  if (pReader->cchUnits + 1 >= pReader->cchCapacity) {
    int cchNew = pReader->cchCapacity == 0 ? 64 : pReader->cchCapacity * 2;
    void* pNew = std::realloc(pReader->pszUnits, static_cast<size_t>(cchNew) * sizeof(WCHAR));
    if (pNew == nullptr) return false;
    pReader->pszUnits = static_cast<WCHAR*>(pNew);
    pReader->cchCapacity = cchNew;
  }
  pReader->pszUnits[pReader->cchUnits++] = static_cast<WCHAR>(nUnit);
  pReader->pszUnits[pReader->cchUnits] = 0;
  return true;
}

// Code points from 0x10000 up become a surrogate pair. For example, 0x1F600 less 0x10000 is
// 0xF600, whose top bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
bool AppendCodePoint(RCREADER* pReader, uint32_t nPoint) {
  if (nPoint < 0x10000) return AppendUnit(pReader, nPoint);
  nPoint -= 0x10000;
  return AppendUnit(pReader, 0xD800 + (nPoint >> 10)) && AppendUnit(pReader, 0xDC00 + (nPoint & 0x3FF));
}

// One UTF-8 sequence at iPos into a code point; false for a malformed one.
bool DecodeUtf8(RCREADER* pReader, uint32_t* pnPoint) {
  // Unsigned bytes keep the mask tests and shifts independent of whether char is signed. The
  // caller has already checked that iPos is inside the text.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pReader->pText);
  size_t i = pReader->iPos;
  unsigned char c = p[i];
  int nMore = 0;
  uint32_t nPoint = 0;
  // The smallest code point that needs this sequence length. It exposes overlong forms: C0 AF
  // decodes to 0x2F, below 0x80, and is refused.
  uint32_t nMin = 0;
  if (c < 0x80) {
    nPoint = c;
  } else if ((c & 0xE0) == 0xC0) {
    nMore = 1, nPoint = c & 0x1F, nMin = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    nMore = 2, nPoint = c & 0x0F, nMin = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    nMore = 3, nPoint = c & 0x07, nMin = 0x10000;
  } else {
    return false;
  }
  // The lead byte and its nMore followers must all remain, so a sequence cut off by the end of the
  // source fails before anything past it is read.
  if (pReader->cbText - i <= static_cast<size_t>(nMore)) return false;
  for (int k = 1; k <= nMore; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return false;
    nPoint = (nPoint << 6) | (p[i + k] & 0x3F);
  }
  // Besides overlong forms, this refuses values beyond Unicode and encoded surrogates, which have
  // no place in UTF-8. iPos moves only once the sequence has passed.
  if (nPoint < nMin || nPoint > 0x10FFFF || (nPoint >= 0xD800 && nPoint <= 0xDFFF)) return false;
  pReader->iPos = i + 1 + static_cast<size_t>(nMore);
  *pnPoint = nPoint;
  return true;
}

// A backslash escape after the backslash: \n \r \t \a \b \f \v \\ \" \' \?,
// \x with up to four hex digits, or up to three octal digits.
bool ReadEscape(RCREADER* pReader) {
  if (pReader->iPos >= pReader->cbText) return false;
  char c = pReader->pText[pReader->iPos++];
  switch (c) {
    case 'n': return AppendUnit(pReader, '\n');
    case 'r': return AppendUnit(pReader, '\r');
    case 't': return AppendUnit(pReader, '\t');
    case 'a': return AppendUnit(pReader, '\a');
    case 'b': return AppendUnit(pReader, '\b');
    case 'f': return AppendUnit(pReader, '\f');
    case 'v': return AppendUnit(pReader, '\v');
    case '\\': case '"': case '\'': case '?': return AppendUnit(pReader, static_cast<uint32_t>(c));
    case 'x': {
      uint32_t nValue = 0;
      int nDigits = 0;
      // Stops after four digits, so the value always fits one unit. Digits are taken greedily:
      // \x41BC is the single unit 0x41BC, not an A followed by BC.
      while (nDigits < 4 && pReader->iPos < pReader->cbText &&
             HexValue(pReader->pText[pReader->iPos]) >= 0) {
        nValue = nValue * 16 + static_cast<uint32_t>(HexValue(pReader->pText[pReader->iPos++]));
        ++nDigits;
      }
      // The value goes in as a raw unit, not as a code point, so a surrogate pair can be written
      // as two \x escapes. \x without a digit is an error.
      return nDigits > 0 && AppendUnit(pReader, nValue);
    }
    default:
      break;
  }
  if (c < '0' || c > '7') return false;
  uint32_t nValue = static_cast<uint32_t>(c - '0');
  // The first digit is already in nValue, so at most two more are read. \101 runs 1, 8, 65, which
  // is A; the largest, \777, is 511.
  for (int nDigits = 1; nDigits < 3 && pReader->iPos < pReader->cbText; ++nDigits) {
    char d = pReader->pText[pReader->iPos];
    if (d < '0' || d > '7') break;
    nValue = nValue * 8 + static_cast<uint32_t>(d - '0');
    ++pReader->iPos;
  }
  return AppendUnit(pReader, nValue);
}

// A quoted text at iPos (after its opening quote) appended to the units.
bool ReadQuoted(RCREADER* pReader) {
  for (;;) {
    if (pReader->iPos >= pReader->cbText) return false;
    char c = pReader->pText[pReader->iPos];
    // A text cannot run over a raw line break, so a forgotten closing quote fails on its own line
    // instead of swallowing the rows below.
    if (c == '\n') return false;
    if (c == '"') {
      ++pReader->iPos;
      // "" inside a text is one quote.
      if (pReader->iPos < pReader->cbText && pReader->pText[pReader->iPos] == '"') {
        ++pReader->iPos;
        if (!AppendUnit(pReader, '"')) return false;
        continue;
      }
      return true;
    }
    if (c == '\\') {
      ++pReader->iPos;
      if (!ReadEscape(pReader)) return false;
      continue;
    }
    uint32_t nPoint = 0;
    if (!DecodeUtf8(pReader, &nPoint) || !AppendCodePoint(pReader, nPoint)) return false;
  }
}

// Skips white space, comments and preprocessor lines.
bool SkipBlanks(RCREADER* pReader) {
  while (pReader->iPos < pReader->cbText) {
    char c = pReader->pText[pReader->iPos];
    if (c == '\n') {
      // The skips to the end of a line stop before its line break, so that break comes through
      // here and the next line may again start with #.
      pReader->bLineStart = true;
      ++pReader->iPos;
    } else if (IsSpace(c)) {
      ++pReader->iPos;
    } else if ((c == '#' && pReader->bLineStart) ||
               (c == '/' && pReader->iPos + 1 < pReader->cbText &&
                pReader->pText[pReader->iPos + 1] == '/')) {
      // a preprocessor line or a // comment: to the end of the line
      while (pReader->iPos < pReader->cbText && pReader->pText[pReader->iPos] != '\n') ++pReader->iPos;
    } else if (c == '/' && pReader->iPos + 1 < pReader->cbText &&
               pReader->pText[pReader->iPos + 1] == '*') {
      bool bClosed = false;
      size_t iSearch = pReader->iPos + 2;
      for (; iSearch + 1 < pReader->cbText; ++iSearch) {
        if (pReader->pText[iSearch] == '*' && pReader->pText[iSearch + 1] == '/') {
          bClosed = true;
          break;
        }
      }
      if (!bClosed) return false;
      pReader->iPos = iSearch + 2;
    } else {
      return true;
    }
  }
  return true;
}

// Moves to the next token.
void NextToken(RCREADER* pReader) {
  if (!SkipBlanks(pReader)) {
    pReader->token = TOKEN::BAD;
    return;
  }
  // From here on a # is no longer taken as a preprocessor line until SkipBlanks passes another
  // line break.
  pReader->bLineStart = false;
  if (pReader->iPos >= pReader->cbText) {
    pReader->token = TOKEN::END_OF_TEXT;
    return;
  }
  const char* pText = pReader->pText;
  char c = pText[pReader->iPos];
  if (c == ',') {
    ++pReader->iPos;
    pReader->token = TOKEN::COMMA;
  } else if (c == '{') {
    ++pReader->iPos;
    pReader->token = TOKEN::OPEN_BRACE;
  } else if (c == '}') {
    ++pReader->iPos;
    pReader->token = TOKEN::CLOSE_BRACE;
  } else if (c == '"' || (c == 'L' && pReader->iPos + 1 < pReader->cbText && pText[pReader->iPos + 1] == '"')) {
    // A text, and any texts right after it: "a" "b" is "ab".
    pReader->cchUnits = 0;
    // The loop body runs once per quoted piece, and each piece appends to the same units. Blanks
    // are skipped in between, so joined texts may be spread over several lines or have comments
    // between them.
    bool bGood = true;
    do {
      // The L prefix changes nothing, because every text is stored as UTF-16 anyway.
      if (pText[pReader->iPos] == 'L') ++pReader->iPos;
      ++pReader->iPos;
      bGood = ReadQuoted(pReader) && SkipBlanks(pReader);
    } while (bGood && pReader->iPos < pReader->cbText &&
             (pText[pReader->iPos] == '"' ||
              (pText[pReader->iPos] == 'L' && pReader->iPos + 1 < pReader->cbText &&
               pText[pReader->iPos + 1] == '"')));
    pReader->token = bGood ? TOKEN::STRING : TOKEN::BAD;
  } else if (IsDigit(c)) {
    uint32_t nValue = 0;
    // Only 0x switches the base. A leading zero does not mean octal, so 010 is ten.
    int nBase = 10;
    if (c == '0' && pReader->iPos + 1 < pReader->cbText &&
        (pText[pReader->iPos + 1] == 'x' || pText[pReader->iPos + 1] == 'X')) {
      nBase = 16;
      pReader->iPos += 2;
    }
    int nDigits = 0;
    while (pReader->iPos < pReader->cbText) {
      int nDigit = nBase == 16 ? HexValue(pText[pReader->iPos])
                               : (IsDigit(pText[pReader->iPos]) ? pText[pReader->iPos] - '0' : -1);
      if (nDigit < 0) break;
      nValue = nValue * static_cast<uint32_t>(nBase) + static_cast<uint32_t>(nDigit);
      // Testing after every digit also keeps the 32-bit sum from wrapping, since a value that
      // passed is at most 65535 before the next multiplication.
      if (nValue > 0xFFFF) {
        pReader->token = TOKEN::BAD;  // string numbers are 16-bit
        return;
      }
      ++nDigits;
      ++pReader->iPos;
    }
    // A long suffix, as in 28736L.
    if (pReader->iPos < pReader->cbText && (pText[pReader->iPos] == 'L' || pText[pReader->iPos] == 'l')) {
      ++pReader->iPos;
    }
    // A number running into a letter or underscore, such as 12abc, is one bad token rather than a
    // number and a word. The digit count also refuses a bare 0x.
    bool bEndsWell = pReader->iPos >= pReader->cbText || !IsWordStart(pText[pReader->iPos]);
    pReader->token = nDigits > 0 && bEndsWell ? TOKEN::NUMBER : TOKEN::BAD;
    pReader->nNumber = nValue;
  } else if (IsWordStart(c)) {
    pReader->pToken = pText + pReader->iPos;
    while (pReader->iPos < pReader->cbText &&
           (IsWordStart(pText[pReader->iPos]) || IsDigit(pText[pReader->iPos]))) {
      ++pReader->iPos;
    }
    pReader->cbToken = static_cast<size_t>(pText + pReader->iPos - pReader->pToken);
    pReader->token = TOKEN::WORD;
  } else {
    pReader->token = TOKEN::BAD;
  }
}

// Compares lengths first, so neither a prefix nor a longer word matches. The comparison is
// case-sensitive: "begin" is not BEGIN.
bool IsWord(const RCREADER* pReader, const char* pszWord) {
  return pReader->token == TOKEN::WORD && std::strlen(pszWord) == pReader->cbToken &&
         std::memcmp(pReader->pToken, pszWord, pReader->cbToken) == 0;
}

// LANGUAGE primary, sub: both skipped, the module holds whatever it lists.
bool SkipLanguage(RCREADER* pReader) {
  // Entered standing on the word LANGUAGE, and left standing on the first token after the second
  // value, so callers must not advance again.
  NextToken(pReader);
  if (pReader->token != TOKEN::WORD && pReader->token != TOKEN::NUMBER) return false;
  NextToken(pReader);
  if (pReader->token != TOKEN::COMMA) return false;
  NextToken(pReader);
  if (pReader->token != TOKEN::WORD && pReader->token != TOKEN::NUMBER) return false;
  NextToken(pReader);
  return true;
}

// Adds a private copy of the text as a new row. False means a repeated number or failed memory;
// the rows added earlier stay in the module for FreeResourceModule to release.
bool AddString(RESOURCEMODULE* pModule, UINT uId, const WCHAR* pszUnits, int cchUnits) {
  for (int i = 0; i < pModule->nStrings; ++i) {
    if (pModule->pStrings[i].uId == uId) return false;  // windres refuses a number twice
  }
  if (pModule->nStrings == pModule->nCapacity) {
    if (pModule->nCapacity > 65536) return false;
    // Doubling from 16 reaches 65536, which is room for every distinct 16-bit number.
    int nNew = pModule->nCapacity == 0 ? 16 : pModule->nCapacity * 2;
    void* pNew = std::realloc(pModule->pStrings, static_cast<size_t>(nNew) * sizeof(RESOURCESTRING));
    if (pNew == nullptr) return false;
    pModule->pStrings = static_cast<RESOURCESTRING*>(pNew);
    pModule->nCapacity = nNew;
  }
  // The copy is needed because the reader overwrites its units at the next STRING token. The extra
  // unit holds the terminator, so even an empty text gets a block.
  WCHAR* pszCopy = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(cchUnits) + 1) * sizeof(WCHAR)));
  if (pszCopy == nullptr) return false;
  // pszUnits can still be null if no unit has been appended yet, as when the first text is empty.
  if (cchUnits > 0) std::memcpy(pszCopy, pszUnits, static_cast<size_t>(cchUnits) * sizeof(WCHAR));
  pszCopy[cchUnits] = 0;
  // The count goes up only when the row is complete, so freeing after a failure never meets a
  // half-filled row.
  pModule->pStrings[pModule->nStrings++] = {uId, cchUnits, pszCopy};
  return true;
}

// STRINGTABLE [options] BEGIN rows END, standing on the word STRINGTABLE.
bool ReadStringTable(RCREADER* pReader, RESOURCEMODULE* pModule) {
  NextToken(pReader);
  // Memory options and the table's own LANGUAGE, CHARACTERISTICS or VERSION.
  for (;;) {
    if (IsWord(pReader, "LANGUAGE")) {
      if (!SkipLanguage(pReader)) return false;
    } else if (IsWord(pReader, "CHARACTERISTICS") || IsWord(pReader, "VERSION")) {
      NextToken(pReader);
      if (pReader->token != TOKEN::NUMBER) return false;
      NextToken(pReader);
    } else if (IsWord(pReader, "DISCARDABLE") || IsWord(pReader, "MOVEABLE") ||
               IsWord(pReader, "FIXED") || IsWord(pReader, "PURE") || IsWord(pReader, "IMPURE") ||
               IsWord(pReader, "PRELOAD") || IsWord(pReader, "LOADONCALL") ||
               IsWord(pReader, "NONDISCARDABLE")) {
      NextToken(pReader);
    } else {
      break;
    }
  }
  // The options loop stops at the first word it does not know, so a misspelt option is refused
  // here.
  if (!IsWord(pReader, "BEGIN") && pReader->token != TOKEN::OPEN_BRACE) return false;
  for (;;) {
    NextToken(pReader);
    // Returns standing on END or the closing brace, unlike SkipLanguage; ReadModule makes the step
    // to the next token. A table without rows is accepted.
    if (IsWord(pReader, "END") || pReader->token == TOKEN::CLOSE_BRACE) return true;
    if (pReader->token != TOKEN::NUMBER) return false;
    UINT uId = pReader->nNumber;
    NextToken(pReader);
    if (pReader->token == TOKEN::COMMA) NextToken(pReader);
    if (pReader->token != TOKEN::STRING) return false;
    if (!AddString(pModule, uId, pReader->pszUnits, pReader->cchUnits)) return false;
  }
}

// Parses the whole source, a sequence of LANGUAGE statements and string tables, into the module.
// Several tables fill the same list, so a number may not recur in a later table either. An empty
// source succeeds and gives a module without strings.
bool ReadModule(const char* pText, size_t cbText, RESOURCEMODULE* pModule) {
  RCREADER reader{};
  reader.pText = pText;
  reader.cbText = cbText;
  reader.bLineStart = true;
  // A UTF-8 byte-order mark.
  if (cbText >= 3 && std::memcmp(pText, "\xEF\xBB\xBF", 3) == 0) reader.iPos = 3;
  bool bGood = true;
  NextToken(&reader);
  while (bGood && reader.token != TOKEN::END_OF_TEXT) {
    if (IsWord(&reader, "LANGUAGE")) {
      bGood = SkipLanguage(&reader);
    } else if (IsWord(&reader, "STRINGTABLE")) {
      bGood = ReadStringTable(&reader, pModule);
      // Only after success: a failed table ends the loop, and its token no longer matters.
      if (bGood) NextToken(&reader);
    } else {
      bGood = false;
    }
  }
  std::free(reader.pszUnits);
  return bGood;
}

// Turns a handle into its module, or null for a null handle or one without the tag. A handle that
// is not null must point to readable memory, because the tag is read through it.
RESOURCEMODULE* ModuleOf(HINSTANCE hInstance) {
  RESOURCEMODULE* pModule = static_cast<RESOURCEMODULE*>(hInstance);
  if (pModule == nullptr || pModule->dwMagic != RESOURCE_MAGIC) return nullptr;
  return pModule;
}

}  // namespace

HMODULE LoadResourceModule(const char* pszPath) {
  if (pszPath == nullptr) return nullptr;
  std::FILE* pFile = std::fopen(pszPath, "rb");
  if (pFile == nullptr) return nullptr;
  // One byte more than the limit is requested, so a file that is too large shows up as a count
  // above MAX_MODULE_BYTES and is refused instead of being parsed cut short.
  char* pText = static_cast<char*>(std::malloc(MAX_MODULE_BYTES + 1));
  size_t cbText = pText == nullptr ? 0 : std::fread(pText, 1, MAX_MODULE_BYTES + 1, pFile);
  bool bReadWell = pText != nullptr && !std::ferror(pFile) && cbText <= MAX_MODULE_BYTES;
  std::fclose(pFile);

  RESOURCEMODULE* pModule = nullptr;
  // The zeroed block is a valid empty module: AddString can pass its null array straight to
  // realloc.
  if (bReadWell) pModule = static_cast<RESOURCEMODULE*>(std::calloc(1, sizeof(RESOURCEMODULE)));
  if (pModule != nullptr) {
    // The tag has to be set before parsing, because FreeResourceModule finds the module through
    // ModuleOf and would otherwise release nothing after a failed parse.
    pModule->dwMagic = RESOURCE_MAGIC;
    if (!ReadModule(pText, cbText, pModule)) {
      FreeResourceModule(pModule);
      pModule = nullptr;
    }
  }
  // The source can go even when the module stays, since every row holds its own copy of its text.
  std::free(pText);
  return pModule;
}

void FreeResourceModule(HMODULE hModule) {
  RESOURCEMODULE* pModule = ModuleOf(hModule);
  // A null or untagged handle is ignored, so callers may pass the null of a failed load.
  if (pModule == nullptr) return;
  for (int i = 0; i < pModule->nStrings; ++i) std::free(pModule->pStrings[i].pszText);
  std::free(pModule->pStrings);
  pModule->dwMagic = 0;
  std::free(pModule);
}

// As on Windows: an empty text counts as missing; a buffer of 0 characters
// receives a pointer to the module's own text instead of a copy.
int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR lpBuffer, int cchBufferMax) {
  // A size of 0 still needs a real pointer, because the address of the text is written through it.
  if (lpBuffer == nullptr || cchBufferMax < 0) return 0;
  const RESOURCESTRING* pString = nullptr;
  if (RESOURCEMODULE* pModule = ModuleOf(hInstance)) {
    for (int i = 0; i < pModule->nStrings; ++i) {
      // AddString refuses repeated numbers, so at most one row matches and the loop need not stop
      // early.
      if (pModule->pStrings[i].uId == uId) pString = &pModule->pStrings[i];
    }
  }
  if (pString == nullptr || pString->cchText == 0) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  if (cchBufferMax == 0) {
    // In this mode lpBuffer is really the address of the caller's pointer variable, so the
    // pointer's bytes are copied there. The caller must not free that text, and it lasts only
    // until FreeResourceModule.
    std::memcpy(lpBuffer, &pString->pszText, sizeof(pString->pszText));
    return pString->cchText;
  }
  // At least 1 at this point, cchBufferMax leaves one place for the terminator. A five-unit text
  // in a buffer of 4 is cut to 3 units and returns 3; a buffer of 1 receives only the terminator
  // and returns 0.
  int cchCopy = pString->cchText < cchBufferMax - 1 ? pString->cchText : cchBufferMax - 1;
  std::memcpy(lpBuffer, pString->pszText, static_cast<size_t>(cchCopy) * sizeof(WCHAR));
  lpBuffer[cchCopy] = 0;
  return cchCopy;
}
