// SPDX-License-Identifier: MIT
#pragma once

#include "replay/state_hash.h"

#include <array>
#include <cstdint>

// Values fed to the state hash and what FNV-1a makes of their bytes, least significant first,
// worked out by hand (a machine of the other byte order that fed its own would differ). Shared
// by the unit tests and the portable check that runs on a big-endian machine.
namespace skitter::testing {

struct HashCase {
    const char* what;
    void (*feed)(replay::Fnv1a&);
    std::uint64_t hash;
};

inline const std::array<HashCase, 5> hash_cases{{
    {"nothing", [](replay::Fnv1a&) {}, 0xcbf29ce484222325ULL},
    // bytes 02 01
    {"int16 0x0102", [](replay::Fnv1a& h) { h.add(std::int16_t{0x0102}); }, 0x08395307b4f1348cULL},
    // bytes fe ff
    {"int16 -2", [](replay::Fnv1a& h) { h.add(std::int16_t{-2}); }, 0x0a9dc907b6fa303aULL},
    // bytes 08 07 06 05 04 03 02 01
    {"int64 0x0102030405060708", [](replay::Fnv1a& h) { h.add(std::int64_t{0x0102030405060708}); },
     0x0c6d4496e17859d5ULL},
    // bytes 00 00 c0 3f
    {"float 1.5", [](replay::Fnv1a& h) { h.add(1.5F); }, 0x4a98c77f9ba36558ULL},
}};

// The hash of the opening state, as every recording's first sync line depends on it.
inline constexpr std::uint64_t opening_state_hash = 0xe462786cbeb0cd3bULL;

} // namespace skitter::testing
