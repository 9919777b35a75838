// Names of table rows as GoogleTest takes them for parameterised tests:
// letters and digits kept, everything else an underscore.
#pragma once

#include <cctype>
#include <string>

inline std::string TestNameOf(const std::string& text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}
