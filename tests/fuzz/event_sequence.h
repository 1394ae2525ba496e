#pragma once

#include <cstddef>
#include <cstdint>

namespace skitter::fuzz {

// Plays the events that the bytes choose on a game fresh from program start, checking every
// invariant after each one. Prints the first broken invariant and returns false; true when
// all held to the end of the input.
bool playEvents(const uint8_t* data, std::size_t size);

} // namespace skitter::fuzz
