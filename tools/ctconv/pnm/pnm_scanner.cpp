/*
 * Takes tokens one byte at a time, from a fixed buffer or from a stream read in blocks. Available
 * is the gate for both: it refills when the block is used up, and Peek may be called only after it
 * returned true.
 */
#include "tools/ctconv/pnm/pnm_scanner.h"

#include <cctype>

namespace {

constexpr size_t kStreamBuffer = 64 * 1024;

}  // namespace

bool PNMSCANNER::Available() {
  if (m_nPos < m_cbData) return true;
  if (m_pStream != nullptr) {
    if (m_buffer.empty()) m_buffer.resize(kStreamBuffer);
    // Adds the used block to the total before m_nPos restarts at 0, so Position keeps counting
    // from where the scanner began.
    m_nTaken += m_nPos;
    m_cbData = std::fread(m_buffer.data(), 1, m_buffer.size(), m_pStream);
    m_pData = m_buffer.data();
    m_nPos = 0;
    if (m_cbData > 0) return true;
  }
  m_bReachedEnd = true;
  return false;
}

void PNMSCANNER::SkipSpace() {
  while (Available()) {
    if (Peek() == '#') {
      while (Available() && Peek() != '\n') ++m_nPos;
    } else if (std::isspace(Peek())) {
      ++m_nPos;
    } else {
      break;
    }
  }
}

bool PNMSCANNER::ReadNumber(uint32_t* pnValue) {
  SkipSpace();
  uint64_t nValue = 0;
  bool bDigits = false;
  while (Available() && std::isdigit(Peek())) {
    nValue = nValue * 10 + (Peek() - '0');
    ++m_nPos;
    bDigits = true;
    // Checked after each digit, so the 64-bit value cannot wrap however long the number is:
    // 4294967296 fails at its tenth digit.
    if (nValue > UINT32_MAX) return false;
  }
  if (!bDigits) return false;
  *pnValue = static_cast<uint32_t>(nValue);
  return true;
}

bool PNMSCANNER::ReadBit(uint32_t* pnBit) {
  SkipSpace();
  if (!Available() || (Peek() != '0' && Peek() != '1')) return false;
  *pnBit = static_cast<uint32_t>(Peek() - '0');
  ++m_nPos;
  return true;
}

std::string PNMSCANNER::ReadWord() {
  SkipSpace();
  std::string word;
  while (Available() && !std::isspace(Peek())) word.push_back(static_cast<char>(m_pData[m_nPos++]));
  return word;
}

bool PNMSCANNER::EndBinaryHeader() {
  if (!Available() || !std::isspace(Peek())) return false;
  ++m_nPos;
  return true;
}

void PNMSCANNER::SkipLine() {
  while (Available() && Peek() != '\n') ++m_nPos;
  if (Available()) ++m_nPos;
}

void PNMSCANNER::Skip(size_t cb) {
  for (size_t i = 0; i < cb && Available(); ++i) ++m_nPos;
}
