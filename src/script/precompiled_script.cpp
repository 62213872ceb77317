// Reader and writer of precompiled scripts.
#include "script/precompiled_script.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kavelin {

namespace {

// The header is "KSB", one byte that is never examined, then a 0 byte; the record count follows
// directly after it.
constexpr std::size_t kHeaderSize = 5;
// The smallest record: type, name length and the name's NUL.
constexpr std::uint64_t kMinRecordSize = 4 + 4 + 1;
// The smallest attribute: key length, key NUL, value length, value NUL.
constexpr std::uint64_t kMinAttributeSize = 4 + 1 + 4 + 1;

// A little-endian cursor over the record area. Each read returns true on failure and never reads
// past the end, but String can have consumed its 4-byte length before it fails.
class CReader {
 public:
  explicit CReader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::uint64_t Left() const { return static_cast<std::uint64_t>(end_ - p_); }
  std::size_t Offset(const char* base) const { return static_cast<std::size_t>(p_ - base); }

  // Bytes 01 02 00 00 give 0x0201 = 513. With fewer than 4 bytes left, value and the cursor are
  // left as they were.
  bool U32(std::uint32_t& value) {
    if (Left() < 4) return true;
    const auto* b = reinterpret_cast<const unsigned char*>(p_);
    value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    p_ += 4;
    return false;
  }

  // A length n, then n + 1 bytes of which the text up to the first NUL is taken. n + 1 is
  // computed in 64 bits so that 0xFFFFFFFF does not wrap to 0.
  bool String(std::string& out) {
    std::uint32_t n = 0;
    if (U32(n)) return true;
    const std::uint64_t size = static_cast<std::uint64_t>(n) + 1;
    if (size > Left()) return true;
    const auto* nul = static_cast<const char*>(std::memchr(p_, '\0', static_cast<std::size_t>(size)));
    // With n = 3 and the bytes "ab\0x", out becomes "ab" and the cursor moves 4 bytes. Without a
    // NUL among the n + 1 bytes, all of them are taken.
    out.assign(p_, nul ? nul : p_ + size);
    p_ += size;
    return false;
  }

 private:
  const char* p_;
  const char* end_;
};

// Little-endian, matching CReader::U32: 513 is written as 01 02 00 00.
void PutU32(std::string& out, std::uint32_t value) {
  const char b[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 24)};
  out.append(b, 4);
}

// The stored length excludes the NUL that follows the text, so the reader takes n + 1 bytes.
void PutString(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
  out += '\0';
}

}  // namespace

bool IsPrecompiledScript(std::string_view bytes) {
  return bytes.size() >= kHeaderSize && bytes[0] == 'K' && bytes[1] == 'S' && bytes[2] == 'B' && bytes[4] == '\0';
}

bool ReadPrecompiledScript(std::string_view bytes, CScript& out, std::string& error) {
  out = CScript();
  if (!IsPrecompiledScript(bytes)) {
    error = "not a precompiled script";
    return true;
  }
  CReader reader(bytes.substr(kHeaderSize));
  const char* const base = bytes.data() + kHeaderSize;
  auto fail = [&](const char* what) {
    // The reader's offset is counted from the end of the header, so kHeaderSize is added to report
    // a position in the whole file.
    error = std::string(what) + " at offset " + std::to_string(reader.Offset(base) + kHeaderSize);
    return true;
  };

  std::uint32_t raw_count = 0;
  if (reader.U32(raw_count)) return fail("record count cut short");
  // A stored 0xFFFFFFFF becomes -1, so the call succeeds with an empty script.
  const auto count = static_cast<std::int32_t>(raw_count);  // 0 or negative: no records
  if (count <= 0) return false;
  // Each record needs at least 9 bytes, so a count of 1000 with fewer than 9000 bytes left fails
  // before reserve. count is a positive int32, so the 64-bit product cannot wrap.
  if (static_cast<std::uint64_t>(count) * kMinRecordSize > reader.Left()) return fail("record count past the end");
  out.blocks.reserve(static_cast<std::size_t>(count));

  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    std::string name;
    if (reader.U32(type) || reader.String(name)) return fail("record cut short");
    if (type == 1) {
      // A label names the number of blocks read so far: before the first block it is 0. A repeated
      // name keeps the later index.
      out.labels[name] = static_cast<std::int32_t>(out.blocks.size());
      continue;
    }
    // For an unknown type, only its type and name have been consumed, and the next record starts
    // right after them.
    if (type != 0) continue;  // unknown records carry only a name
    std::uint32_t line = 0, attribute_count = 0;
    if (reader.U32(line) || reader.U32(attribute_count)) return fail("block cut short");
    // The product is taken in 64 bits, so a huge count cannot wrap. For example, 100 attributes
    // need at least 1000 bytes.
    if (attribute_count * kMinAttributeSize > reader.Left()) return fail("attribute count past the end");
    CScriptBlock::Attributes attributes;
    for (std::uint32_t a = 0; a < attribute_count; ++a) {
      std::string key, value;
      if (reader.String(key) || reader.String(value)) return fail("attribute cut short");
      attributes[std::move(key)] = std::move(value);
    }
    // The line went through uint32 on writing, so this cast back gives negative lines their value
    // again.
    out.blocks.emplace_back(std::move(name), std::move(attributes), static_cast<std::int32_t>(line));
  }
  return false;
}

std::string WritePrecompiledScript(const CScript& script) {
  // Labels grouped by the index they name; the map keeps names of one index in byte order.
  std::vector<std::vector<const std::string*>> labels_at(script.blocks.size() + 1);
  std::uint32_t count = static_cast<std::uint32_t>(script.blocks.size());
  for (const auto& [name, index] : script.labels) {
    // A skipped label is also left out of the record count.
    if (index < 0 || static_cast<std::size_t>(index) > script.blocks.size()) continue;  // names no block
    labels_at[static_cast<std::size_t>(index)].push_back(&name);
    ++count;
  }

  std::string out("KSB\0\0", kHeaderSize);
  PutU32(out, count);
  auto put_labels = [&](std::size_t index) {
    for (const std::string* name : labels_at[index]) {
      PutU32(out, 1);
      PutString(out, *name);
    }
  };
  for (std::size_t i = 0; i < script.blocks.size(); ++i) {
    // A label is written just before the block at its index, so the reader's block count at that
    // label equals the index.
    put_labels(i);
    const CScriptBlock& block = script.blocks[i];
    PutU32(out, 0);
    PutString(out, block.GetName());
    PutU32(out, static_cast<std::uint32_t>(block.GetLine()));
    PutU32(out, static_cast<std::uint32_t>(block.GetAttributes().size()));
    for (const auto& [key, value] : block.GetAttributes()) {
      PutString(out, key);
      PutString(out, value);
    }
  }
  // Labels that point past the last block close the file.
  put_labels(script.blocks.size());
  return out;
}

}  // namespace kavelin
