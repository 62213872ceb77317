// The precompiled form of a script: "KSB", a byte the reader ignores, a 0 byte, then a count and
// records of blocks and labels (unsigned 32-bit little-endian integers, NUL-terminated strings).
#pragma once

#include <string>
#include <string_view>

#include "script/script_block.h"

namespace kavelin {

// True when bytes 0-2 are "KSB" and byte 4 is 0 (byte 3 is not examined).
bool IsPrecompiledScript(std::string_view bytes);

// Reads the records into blocks and labels (warnings stay empty). Every count and length is
// checked against the bytes left before anything is allocated. Returns true on failure (a file
// cut short or a count or length past its end) with a short description in error; out is then
// unspecified.
bool ReadPrecompiledScript(std::string_view bytes, CScript& out, std::string& error);

// The precompiled form of blocks and labels: hidden blocks are ordinary records, and each label
// record stands where the block count equals its index (labels of one index in name order).
std::string WritePrecompiledScript(const CScript& script);

}  // namespace kavelin
