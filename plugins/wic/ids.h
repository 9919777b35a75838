// The codec's own identities: its class, the container format it decodes and
// its vendor. Fixed for good: registries and programs hold them.
#pragma once

#include <windows.h>

// {6aab331d-f36b-4585-9e34-789f3248509c}
inline constexpr CLSID CLSID_CtWicDecoder = {
    0x6aab331d, 0xf36b, 0x4585, {0x9e, 0x34, 0x78, 0x9f, 0x32, 0x48, 0x50, 0x9c}};
// {1ed994b5-0489-4185-9350-6f30f9666c8e}
inline constexpr GUID GUID_CtContainerFormat = {
    0x1ed994b5, 0x0489, 0x4185, {0x93, 0x50, 0x6f, 0x30, 0xf9, 0x66, 0x6c, 0x8e}};
// {f660c441-fc46-41d6-83b9-a26bae1066e9}
inline constexpr GUID GUID_CtVendor = {
    0xf660c441, 0xfc46, 0x41d6, {0x83, 0xb9, 0xa2, 0x6b, 0xae, 0x10, 0x66, 0xe9}};
