// Fuzz entry for save files: the container (header, versions, inflate) and then the reads a game
// slot, the global data and the system data make of the stream.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "persist/save_file.h"
#include "script/caret.h"
#include "script/script_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  SSaveStream file;
  if (DecodeSaveFile(data, size, file)) return 0;
  CSerializer& in = *file.stream;
  std::map<std::string, std::vector<std::int32_t>> read_marks;
  std::map<std::string, std::string> variables;
  in.Read(1, read_marks);
  in.Read(1, variables);
  in.Read(2, variables);
  CCaret caret;
  in.Read(3, caret);
  std::vector<CCaret> stack;
  in.Read(4, stack);
  std::map<std::string, std::vector<CScriptBlock>> tags;
  in.Read(24, tags);
  in.Read(26, tags);
  std::map<std::string, CScriptBlock> by_id;
  in.Read(53, by_id);
  std::map<std::string, std::map<std::string, CScriptBlock>> events;
  in.Read(56, events);
  std::map<std::int32_t, CScriptBlock> keys;
  in.Read(78, keys);
  return 0;
}
