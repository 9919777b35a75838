// The few Windows API declarations the filter and the host stand-ins use.
// On Windows this is <windows.h>; elsewhere a small layer of our own with the
// same names and meanings. Wide strings are UTF-16 everywhere (16-bit WCHAR),
// so records that hold them have one layout on every platform.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define FLT_WIDE(s) L##s
#else
#include <cstdint>

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef int BOOL;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef void* HMODULE;
typedef HMODULE HINSTANCE;
typedef void* LPVOID;

#define FLT_WIDE(s) u##s

// Windows LONG is 32-bit on every Windows target.
struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr UINT CP_THREAD_ACP = 3;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// nNumber * nNumerator / nDenominator with a 64-bit intermediate, rounded half
// away from zero; -1 for a zero divisor or a result outside 32 bits.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// Copies string uId of the module into the buffer (at most cchBufferMax - 1
// characters and a terminator); returns the characters copied, 0 when the
// string does not exist.
int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR lpBuffer, int cchBufferMax);

int lstrlenW(LPCWSTR lpString);

// CP_THREAD_ACP is the locale's 8-bit character set (its LC_CTYPE).
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar);
#endif
