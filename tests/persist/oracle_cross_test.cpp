// Checks the C++ stream against the independent Python encoder/decoder (stream_oracle.py, written by another
// developer): equal bytes for equal value trees in both forms, and each side reads the other's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "persist/serializer.h"
#include "test_objects.h"

namespace kavelin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// ---- value trees in the oracle's JSON shape

std::string Str(const std::string& bytes) {
  // Bytes >= 0x80 as the surrogates Python's surrogateescape turns back into the same bytes.
  std::string out = "[\"str\", \"";
  for (unsigned char c : bytes) {
    char buffer[8];
    if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\') {
      // The longest escape is six characters, so an eight-byte buffer holds it and its terminator.
      std::snprintf(buffer, sizeof buffer, c >= 0x80 ? "\\udc%02x" : "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"]";
}
// Each scalar leaf is a two-element JSON array of kind name and value, so I32(-4) gives ["i32",
// -4].
std::string I32(std::int32_t v) { return "[\"i32\", " + std::to_string(v) + "]"; }
std::string U32(std::uint32_t v) { return "[\"u32\", " + std::to_string(v) + "]"; }
std::string U8(unsigned v) { return "[\"u8\", " + std::to_string(v) + "]"; }
std::string Bool(bool v) { return std::string("[\"bool\", ") + (v ? "true" : "false") + "]"; }
std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  // Items are joined with ", " and no trailing separator; an empty list gives "[]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}
// Builds the bare [id, value] list a root uses. Obj wraps the same list with "obj" for a nested
// object. For example {{1, I32(7)}} gives [[1, ["i32", 7]]].
std::string Members(const std::vector<std::pair<int, std::string>>& members) {
  std::vector<std::string> items;
  for (const auto& [id, value] : members) items.push_back("[" + std::to_string(id) + ", " + value + "]");
  return List(items);
}
std::string Obj(const std::vector<std::pair<int, std::string>>& members) { return "[\"obj\", " + Members(members) + "]"; }
std::string Seq(const std::vector<std::string>& items) { return "[\"seq\", " + List(items) + "]"; }
std::string Map(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> items;
  // Keys arrive as typed trees already (Str or I32), so the map can take either kind of key.
  for (const auto& [key, value] : entries) items.push_back("[" + key + ", " + value + "]");
  return "[\"map\", " + List(items) + "]";
}

// x is member 1 and y member 2. kPointSchema has the same shape with kinds in place of values, so
// the oracle can decode point bytes.
std::string Tree(const CPoint& p) { return Obj({{1, I32(p.x)}, {2, I32(p.y)}}); }
const char* kPointSchema = R"(["obj", [[1, "i32"], [2, "i32"]]])";

// The root of CRecord as a member list in id order 1 to 11. The byte comparison in the tests only
// holds if serialize writes these ids in this order. Shared points are dereferenced, so each
// appears as a full object. Member 11 is always an empty sequence, and its element kind comes only
// from the schema.
std::string RecordTree(const CRecord& r) {
  std::vector<std::string> points, shared;
  for (const auto& p : r.points) points.push_back(Tree(p));
  for (const auto& p : r.shared) shared.push_back(Tree(*p));
  std::vector<std::pair<std::string, std::string>> counts, tags, lists;
  for (const auto& [k, v] : r.counts) counts.emplace_back(Str(k), I32(v));
  for (const auto& [k, v] : r.tags) tags.emplace_back(Str(k), Str(v));
  for (const auto& [k, v] : r.lists) {
    std::vector<std::string> texts;
    for (const auto& t : v) texts.push_back(Str(t));
    lists.emplace_back(I32(k), Seq(texts));
  }
  return Members({{1, Str(r.name)}, {2, Tree(r.position)}, {3, Seq(points)}, {4, Map(counts)}, {5, Map(tags)},
                  {6, Bool(r.flag)}, {7, U8(r.byte)}, {8, U32(r.big)}, {9, Seq(shared)}, {10, Map(lists)},
                  {11, Seq({})}});
}
// Mirrors RecordTree id for id, with kinds instead of values. The oracle needs it to decode our
// bytes, because the stream itself does not say what kind each member is.
std::string RecordSchema() {
  const std::string point = kPointSchema;
  return "[[1, \"str\"], [2, " + point + "], [3, [\"seq\", " + point +
         "]], [4, [\"map\", \"str\", \"i32\"]], [5, [\"map\", \"str\", \"str\"]], [6, \"bool\"], [7, \"u8\"], "
         "[8, \"u32\"], [9, [\"seq\", " + point + "]], [10, [\"map\", \"i32\", [\"seq\", \"str\"]]], "
         "[11, [\"seq\", \"u32\"]]]";
}

// ---- running the oracle

class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oracle_ = fs::path(KAVELIN_TEST_DIR) / "stream_oracle.py";
    // The check runs before work_ is set, so a skipped test leaves work_ empty and TearDown
    // deletes nothing.
    if (!fs::exists(oracle_)) GTEST_SKIP() << "stream_oracle.py is not there yet";
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
    // The process id in the name keeps test processes running in parallel from sharing a job file.
    work_ = fs::temp_directory_path() / ("persist-oracle-" + std::to_string(getpid()));
    fs::create_directories(work_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    if (!work_.empty()) fs::remove_all(work_, ignored);
  }

  // Jobs for one run of the oracle (starting Python is slow on a loaded machine, so a test starts it once).
  std::size_t Encode(const std::string& tree, int form) {
    // The returned index is also the position of this job's result line in what Run returns.
    jobs_.push_back(R"({"op": "encode", "form": )" + std::to_string(form) + R"(, "tree": )" + tree + "}");
    return jobs_.size() - 1;
  }
  // Decodes with the oracle and encodes its result again: equal to the input only when everything was understood.
  std::size_t Reencode(const Bytes& bytes, const std::string& schema, int form) {
    // Two lowercase hex digits per byte, high nibble first, so 0xDA gives "da".
    std::string hex;
    for (std::uint8_t b : bytes) {
      hex += "0123456789abcdef"[b >> 4];
      hex += "0123456789abcdef"[b & 15];
    }
    jobs_.push_back(R"({"op": "reencode", "form": )" + std::to_string(form) + R"(, "schema": )" + schema +
                    R"(, "hex": ")" + hex + "\"}");
    return jobs_.size() - 1;
  }
  // Runs every job; results in job order.
  std::vector<Bytes> Run() {
    // All queued jobs go into one JSON array file. oracle_batch.py, which sits next to
    // stream_oracle.py, reads that file on stdin and writes one hex line per job.
    const fs::path in = work_ / "jobs.json", out = work_ / "out";
    {
      std::ofstream file(in);
      file << "[";
      for (std::size_t i = 0; i < jobs_.size(); ++i) file << (i ? ",\n" : "") << jobs_[i];
      file << "]";
    }
    // The queue is cleared here, so a later Run sends only the jobs added after this one.
    jobs_.clear();
    const std::string command = "python3 '" + (oracle_.parent_path() / "oracle_batch.py").string() + "' < '" +
                                in.string() + "' > '" + out.string() + "'";
    // EXPECT rather than ASSERT lets the output still be read. A failed run then yields fewer
    // lines, which the tests' result-count ASSERTs catch.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Bytes> results;
    std::ifstream file(out);
    for (std::string line; std::getline(file, line);) {
      Bytes bytes;
      // The bound i + 1 < size drops a stray odd last character, and an empty line gives an empty
      // result.
      for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      }
      results.push_back(std::move(bytes));
    }
    return results;
  }

  std::vector<std::string> jobs_;
  fs::path oracle_, work_;
};

template <class T>
Bytes WriteRoot(const T& object, bool form1) {
  // The root object is written straight into the stream, with no BeginObject around it.
  CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
  object.serialize(out);
  return out.Finish();
}

template <class T>
T ReadRoot(const Bytes& bytes, bool form1) {
  CSerializer in(bytes, form1);
  T object;
  object.deserialize(in);
  // A reader error fails the test, but the object read so far is still returned.
  EXPECT_FALSE(in.HadError());
  return object;
}

TEST_F(OracleTest, EveryValueKindGivesTheSameBytesBothWays) {
  CRecord record = MakeSampleRecord();
  record.ranges.clear();  // pairs are no value kind of their own; the oracle does not know them
  const std::string tree = RecordTree(record);
  const Bytes ours[2] = {WriteRoot(record, false), WriteRoot(record, true)};
  // Jobs are queued as encode then reencode for each form, so the results are [encode 0, reencode
  // 0, encode 1, reencode 1]. That is why 2 * form and 2 * form + 1 index them.
  for (int form : {0, 1}) {
    Encode(tree, form);
    Reencode(ours[form], RecordSchema(), form);
  }
  const std::vector<Bytes> results = Run();
  ASSERT_EQ(results.size(), 4u);
  for (int form : {0, 1}) {
    SCOPED_TRACE("form " + std::to_string(form));
    const Bytes& theirs = results[2 * form];
    // The oracle's encoding of the tree must equal ours byte for byte.
    EXPECT_EQ(ours[form], theirs);
    // The oracle decodes our bytes and encodes them again. Getting the same bytes back shows it
    // understood every member.
    EXPECT_EQ(results[2 * form + 1], ours[form]);
    // Our reader must read the oracle's bytes back into an equal record.
    EXPECT_TRUE(ReadRoot<CRecord>(theirs, form == 1) == record);
  }
}

TEST_F(OracleTest, ObjectsWhoseFirstMemberIsAnObject) {
  CDoubleWrapped value;
  value.wrapped.inner = {1, 2};
  value.wrapped.after = 3;
  // more[0] keeps its defaults, so the sequence holds one default element and one set element.
  value.more.resize(2);
  value.more[1].inner = {-4, 5};
  value.tail = 6;
  // A CWrapped has its point as member 1, so its first member is itself an object; after is member
  // 2.
  auto wrapped = [](const CWrapped& w) { return Obj({{1, Tree(w.inner)}, {2, I32(w.after)}}); };
  const std::string tree = Members({{1, wrapped(value.wrapped)}, {2, Seq({wrapped(value.more[0]), wrapped(value.more[1])})},
                                    {3, I32(value.tail)}});
  const std::string wrapped_schema = std::string("[\"obj\", [[1, ") + kPointSchema + "], [2, \"i32\"]]]";
  // The schema follows the tree: the wrapped object, a sequence of them, then the i32 tail.
  const std::string schema = "[[1, " + wrapped_schema + "], [2, [\"seq\", " + wrapped_schema + "]], [3, \"i32\"]]";
  const Bytes ours[2] = {WriteRoot(value, false), WriteRoot(value, true)};
  for (int form : {0, 1}) {
    Encode(tree, form);
    Reencode(ours[form], schema, form);
  }
  const std::vector<Bytes> results = Run();
  ASSERT_EQ(results.size(), 4u);
  for (int form : {0, 1}) {
    SCOPED_TRACE("form " + std::to_string(form));
    EXPECT_EQ(ours[form], results[2 * form]);
    EXPECT_EQ(results[2 * form + 1], ours[form]);
    EXPECT_TRUE(ReadRoot<CDoubleWrapped>(results[2 * form], form == 1) == value);
  }
}

TEST_F(OracleTest, OlderWritersAreReadByNewerClasses) {
  // A sequence of objects with members 1, 2 (an older class), then a member after it; read by a class that added 3.
  const std::string old_entry_a = Obj({{1, Str("a.png")}, {2, I32(10)}});
  const std::string old_entry_b = Obj({{1, Str("b\\c.txt")}, {2, I32(20)}});
  const std::string entries_tree = Members({{1, Seq({old_entry_a, old_entry_b})}, {2, Str("after")}});
  // Members 1, 2, 3 read by a class that expects 1, 3, 4.
  const std::string item_tree = Members({{1, I32(10)}, {2, I32(20)}, {3, I32(30)}});
  // These trees fit no C++ class exactly, so the oracle only encodes them. Results alternate
  // entries and item for form 0, then for form 1.
  for (int form : {0, 1}) {
    Encode(entries_tree, form);
    Encode(item_tree, form);
  }
  const std::vector<Bytes> results = Run();
  ASSERT_EQ(results.size(), 4u);
  for (int form : {0, 1}) {
    SCOPED_TRACE("form " + std::to_string(form));
    CSerializer in(results[2 * form], form == 1);
    std::vector<CEntryV2> entries;
    std::string after;
    in.Read(1, entries);
    in.Read(2, after);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.png");
    EXPECT_EQ(entries[1].name, "b\\c.txt");
    // Member 2 of the old entry fills size. The member the newer class added is missing from the
    // data, so aliases keeps its default.
    EXPECT_EQ(entries[1].size, 20);
    EXPECT_EQ(entries[1].aliases, std::vector<std::string>{"default"});
    // Reading member 2 after the sequence shows the reader found its way past the old elements.
    EXPECT_EQ(after, "after");

    const CItemReadNew item = ReadRoot<CItemReadNew>(results[2 * form + 1], form == 1);
    EXPECT_EQ(item.a, 10);
    EXPECT_EQ(item.c, 30);
    // Member 2 is unknown to CItemReadNew and is skipped. Member 4 is absent, so d keeps its
    // default of -1.
    EXPECT_EQ(item.d, -1);
  }
}

}  // namespace
}  // namespace kavelin::test
