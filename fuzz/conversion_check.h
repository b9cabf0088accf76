// The invariants of reading, converting and writing, checked on arbitrary
// bytes: by the fuzz target, and by a unit test on the seed corpus and the
// regression cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads `data` as DOS text, converts it as a mill file and again as a lathe
// file, and writes the rows as bytes; converts each result once more, which
// must change it exactly when the conversion refused it as not final.
// Returns "" when every invariant holds, or a description of the first that
// broke.
std::string check_conversion(const std::uint8_t* data, std::size_t size);
