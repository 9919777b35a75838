// JSON Lines as ctconv writes and reads them (info --json, the manifest).
// Text is bytes: valid UTF-8 is kept as it is, and each byte that is not part
// of a valid sequence is written as the lone surrogate \udc80 + byte (bytes
// 0x80 to 0xff become \udc80 to \udcff), the "surrogateescape" reading of
// Python's os.fsdecode, so every file name comes back byte for byte.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The text as a JSON string, quotes included.
std::string JsonQuoted(const std::string& text);

// One JSON object on one line, members in the order they are added.
class JSONLINE {
 public:
  void Text(const char* pszKey, const std::string& value) { Key(pszKey) += JsonQuoted(value); }
  void Integer(const char* pszKey, long long nValue) { Key(pszKey) += std::to_string(nValue); }
  void Number(const char* pszKey, double dValue);
  void Null(const char* pszKey) { Key(pszKey) += "null"; }
  void Bool(const char* pszKey, bool bValue) { Key(pszKey) += bValue ? "true" : "false"; }
  void Texts(const char* pszKey, const std::vector<std::string>& values);
  // Objects finished by other JSONLINEs, as an array.
  void Objects(const char* pszKey, const std::vector<std::string>& objects);
  std::string Finish() const { return m_line + "}"; }

 private:
  std::string& Key(const char* pszKey);

  std::string m_line = "{";
};

// A parsed value; strings back to their bytes, numbers as their text.
struct JSONVALUE {
  enum class KIND { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = KIND::NUL;
  std::string text;  // STRING's bytes, NUMBER's digits, BOOL's "true" or "false"
  std::vector<JSONVALUE> items;
  // An object's members in order, key i naming value i (a pair would need
  // JSONVALUE complete here, which clang's library checks).
  std::vector<std::string> keys;
  std::vector<JSONVALUE> values;

  const JSONVALUE* Member(const char* pszKey) const;  // null when absent
};

// One whole JSON text (a line); false when it is not valid JSON.
bool ParseJson(const std::string& text, JSONVALUE* pValue);
