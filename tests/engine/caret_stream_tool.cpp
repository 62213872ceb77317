// Writes saved contexts for the outside decoder, and reads streams it made.
//   caret_stream_tool write DIR      timed_wait.bin, backlog.bin, stop.bin (the context is member 1)
//   caret_stream_tool read FILE NOW  prints the loaded context, one field a line
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/number.h"
#include "script/caret.h"

using namespace kavelin;

namespace {

// Writes the context as member 1 of a fresh stream; returns true on failure, judged by the file
// stream's state after the write.
bool WriteFile(const std::string& path, const CCaret& caret) {
  CSerializer out;
  out.Write(1, caret);
  const std::vector<std::uint8_t> bytes = out.Finish();
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // write takes exactly one more argument, the directory.
  if (command == "write" && argc == 3) {
    const std::string dir = argv[2];
    // State 4 with the time wait set, a wake time, two queued tags and a current wait block.
    CCaret timed;
    timed.script = "main.iet";
    timed.index = 7;
    timed.state = 4;
    timed.wake_time = 12345;
    timed.waits[CCaret::kWaitTime] = true;
    timed.queue.emplace_back("print", CScriptBlock::Attributes{{"data", "hi"}}, 0);
    timed.queue.emplace_back("flash", CScriptBlock::Attributes{{"handler", "flash"}, {"who", "x"}}, 0);
    timed.block = CScriptBlock("wait", {{"time", "1000"}}, 7);
    // State 6 over a previous 1, which the caret tests show is stored as 1 twice.
    CCaret backlog;
    backlog.script = "sub.iet";
    backlog.index = 3;
    backlog.state = 6;
    backlog.previous_state = 1;
    CCaret stop;
    stop.script = "x.iet";
    stop.state = 3;
    stop.previous_state = 0;
    // The |= keeps going after a failed file, so all three are tried and any failure gives exit
    // code 1.
    bool failed = WriteFile(dir + "/timed_wait.bin", timed);
    failed |= WriteFile(dir + "/backlog.bin", backlog);
    failed |= WriteFile(dir + "/stop.bin", stop);
    return failed ? 1 : 0;
  }
  if (command == "read" && argc == 4) {
    std::ifstream file(argv[2], std::ios::binary);
    // Reads the whole file into memory before parsing.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CSerializer in(std::move(bytes), false);
    CCaret caret;
    in.Read(1, caret);
    // NOW is passed to FinishLoad as the current time.
    caret.FinishLoad(static_cast<std::uint32_t>(ParseLeadingInt(argv[3])));
    std::printf("state=%d\nprevious=%d\nscript=%s\nindex=%d\nwake=%u\nerror=%d\n", caret.state, caret.previous_state,
                caret.script.c_str(), caret.index, caret.wake_time, in.HadError() ? 1 : 0);
    // Each queued tag and the block print as name/line, the block followed by its attributes.
    for (const CScriptBlock& tag : caret.queue) std::printf("queue=%s/%d\n", tag.GetName().c_str(), tag.GetLine());
    std::printf("block=%s/%d", caret.block.GetName().c_str(), caret.block.GetLine());
    for (const auto& [key, value] : caret.block.GetAttributes()) std::printf(" %s=%s", key.c_str(), value.c_str());
    std::printf("\n");
    return 0;
  }
  // Any other command or argument count prints the usage and exits with 2.
  std::fprintf(stderr, "usage: caret_stream_tool write DIR | read FILE NOW\n");
  return 2;
}
