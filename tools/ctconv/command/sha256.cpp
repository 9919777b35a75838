#include "tools/ctconv/command/sha256.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "files/native_files.h"

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t RotateRight(uint32_t n, int nBits) { return (n >> nBits) | (n << (32 - nBits)); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CTCONV_SHA_EXTENSIONS 1

// The processor's SHA extensions: four rounds an instruction pair, the
// message schedule two instructions a group of four words (the same digest,
// about four times as fast as the plain rounds).
__attribute__((target("sha,sse4.1"))) void AddBlocksWithShaExtensions(uint32_t* pState, const uint8_t* pBlocks,
                                                                      size_t nBlocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pState)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pState + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (size_t nBlock = 0; nBlock < nBlocks; ++nBlock, pBlocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];  // the last four groups of the schedule, group i at w[i % 4]
    for (int i = 0; i < 16; ++i) {
      if (i < 4) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlocks + 16 * i)), byteSwap);
      } else {
        const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]),
                                          _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4));
        w[i % 4] = _mm_sha256msg2_epu32(sum, w[(i + 3) % 4]);
      }
      __m128i message = _mm_add_epi32(w[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pState), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pState + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// CPUID leaf 7's EBX bit 29 (SHA) and leaf 1's ECX bit 19 (SSE4.1), asked
// directly: not every compiler's __builtin_cpu_supports knows "sha".
bool HasShaExtensions() {
  static const bool s_bHas = [] {
    unsigned nA = 0, nB = 0, nC = 0, nD = 0;
    if (__get_cpuid(1, &nA, &nB, &nC, &nD) == 0 || (nC & (1u << 19)) == 0) return false;
    return __get_cpuid_count(7, 0, &nA, &nB, &nC, &nD) != 0 && (nB & (1u << 29)) != 0;
  }();
  return s_bHas;
}
#endif

}  // namespace

SHA256::SHA256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      m_block{} {}

void SHA256::AddBlock(const uint8_t* pBlock) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{pBlock[4 * i]} << 24 | uint32_t{pBlock[4 * i + 1]} << 16 | uint32_t{pBlock[4 * i + 2]} << 8 |
           pBlock[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRoundConstants[i] + w[i];
    const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
  m_state[4] += e;
  m_state[5] += f;
  m_state[6] += g;
  m_state[7] += h;
}

void SHA256::Add(const void* pBytes, size_t cbBytes) {
  const uint8_t* p = static_cast<const uint8_t*>(pBytes);
  m_cbTotal += cbBytes;
  while (cbBytes > 0) {
    if (m_cbBlock == 0 && cbBytes >= sizeof m_block) {
      const size_t nBlocks = cbBytes / sizeof m_block;
#ifdef CTCONV_SHA_EXTENSIONS
      if (HasShaExtensions()) {
        AddBlocksWithShaExtensions(m_state, p, nBlocks);
      } else
#endif
      {
        for (size_t i = 0; i < nBlocks; ++i) AddBlock(p + i * sizeof m_block);
      }
      p += nBlocks * sizeof m_block;
      cbBytes -= nBlocks * sizeof m_block;
      continue;
    }
    const size_t cbTake = std::min(cbBytes, sizeof m_block - m_cbBlock);
    std::memcpy(m_block + m_cbBlock, p, cbTake);
    m_cbBlock += cbTake;
    p += cbTake;
    cbBytes -= cbTake;
    if (m_cbBlock == sizeof m_block) {
      AddBlock(m_block);
      m_cbBlock = 0;
    }
  }
}

std::string SHA256::FinishHex() {
  const uint64_t nBits = m_cbTotal * 8;
  const uint8_t byEnd = 0x80;
  Add(&byEnd, 1);
  const uint8_t byZero = 0;
  while (m_cbBlock != 56) Add(&byZero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(nBits >> (56 - 8 * i));
  Add(length, sizeof length);
  std::string hex;
  char szWord[9];
  for (uint32_t nWord : m_state) {
    std::snprintf(szWord, sizeof szWord, "%08x", nWord);
    hex += szWord;
  }
  return hex;
}

bool HashFile(const std::string& path, uint64_t* pcbFile, std::string* pHex, int* pnErrno) {
  FILE* pFile = OpenFileUtf8(path, "rb");
  if (pFile == nullptr) {
    *pnErrno = errno != 0 ? errno : EIO;
    return false;
  }
  SHA256 sha;
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t cbFile = 0;
  size_t cbRead = 0;
  while ((cbRead = std::fread(buffer.data(), 1, buffer.size(), pFile)) > 0) {
    sha.Add(buffer.data(), cbRead);
    cbFile += cbRead;
  }
  const bool bFailed = std::ferror(pFile) != 0;
  std::fclose(pFile);
  if (bFailed) {
    *pnErrno = EIO;
    return false;
  }
  *pcbFile = cbFile;
  *pHex = sha.FinishHex();
  return true;
}
