// The member-id value stream: exact bytes, round trips of every value kind, member tolerance, and hostile input.
#include "persist/serializer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_objects.h"

namespace kavelin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian byte assembly for hand-made fixtures.
struct CBytes {
  Bytes b;
  CBytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  CBytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  CBytes& str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The form 0 index, decoded independently of the reader.
struct CTable {
  std::uint32_t start;
  std::vector<std::pair<std::int32_t, std::uint32_t>> members;
};
std::vector<CTable> DecodeIndex(const Bytes& b) {
  std::size_t at = U32At(b, b.size() - 4);
  std::vector<CTable> tables(U32At(b, at));
  at += 4;
  for (auto& t : tables) {
    t.start = U32At(b, at);
    const std::uint32_t n = U32At(b, at + 4);
    at += 8;
    for (std::uint32_t i = 0; i < n; ++i, at += 8) t.members.emplace_back(U32At(b, at), U32At(b, at + 4));
  }
  EXPECT_EQ(at, b.size() - 4);
  return tables;
}

template <class T>
Bytes WriteRoot(const T& object) {
  CSerializer out;
  object.serialize(out);
  EXPECT_FALSE(out.HadError());
  return out.Finish();
}

template <class T>
Bytes WriteRootForm1(const T& object) {
  CSerializer out = CSerializer::MakeForm1Writer();
  object.serialize(out);
  return out.Finish();
}

template <class T>
T ReadRoot(const Bytes& bytes, bool form1, bool* had_error = nullptr) {
  CSerializer in(bytes, form1);
  T object;
  object.deserialize(in);
  if (had_error) *had_error = in.HadError();
  return object;
}

TEST(SerializerTest, WritesExactForm0Bytes) {
  CSerializer out;
  out.Write(1, std::int32_t{7});
  out.Write(2, std::string("ab"));
  out.Write(0, std::uint8_t{5});  // no member: noted nowhere
  out.BeginObject(3);
  out.Write(1, true);
  out.EndObject();
  out.Write(4, std::string());  // empty string: a zero length and nothing else
  const Bytes expected = CBytes{}
                             .u32(7)
                             .str("ab")
                             .u8(5)
                             .u8(1)
                             .u32(0)
                             // index at 16: two scopes, the child first, the root last
                             .u32(2)
                             .u32(11).u32(1).u32(1).u32(11)
                             .u32(0).u32(4).u32(1).u32(0).u32(2).u32(4).u32(3).u32(11).u32(4).u32(12)
                             .u32(16)
                             .b;
  EXPECT_EQ(out.Finish(), expected);
}

TEST(SerializerTest, EveryValueKindRoundTripsInBothForms) {
  const CRecord record = MakeSampleRecord();
  for (bool form1 : {false, true}) {
    SCOPED_TRACE(form1 ? "form 1" : "form 0");
    const Bytes bytes = form1 ? WriteRootForm1(record) : WriteRoot(record);
    bool error = true;
    EXPECT_TRUE(ReadRoot<CRecord>(bytes, form1, &error) == record);
    EXPECT_FALSE(error);
    // The same record as a member object of the root.
    CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
    out.Write(5, record);
    CSerializer in(out.Finish(), form1);
    CRecord copy;
    in.Read(5, copy);
    EXPECT_TRUE(copy == record);
  }
}

TEST(SerializerTest, HashMapsAreWrittenInKeyOrder) {
  std::unordered_map<std::string, std::int32_t> one, two;
  for (int i = 0; i < 200; ++i) one["k" + std::to_string(i)] = i;
  for (int i = 199; i >= 0; --i) two["k" + std::to_string(i)] = i;
  two.rehash(4096);  // a different bucket layout, so a different iteration order
  const std::map<std::string, std::int32_t> ordered(one.begin(), one.end());
  auto write = [](const auto& map) {
    CSerializer out;
    out.Write(1, map);
    return out.Finish();
  };
  EXPECT_EQ(write(one), write(ordered));
  EXPECT_EQ(write(two), write(ordered));
}

TEST(SerializerTest, BoolByteOtherThanZeroReadsTrue) {
  for (std::uint8_t byte : {0, 1, 2, 0xFF}) {
    CSerializer out;
    out.Write(1, byte);
    CSerializer in(out.Finish(), false);
    bool flag = byte == 0;  // the opposite of what should come out
    in.Read(1, flag);
    EXPECT_EQ(flag, byte != 0) << int(byte);
  }
}

TEST(SerializerTest, SequenceOfObjectsNotesOneIdAndOneScopePerElement) {
  CSerializer out;
  out.Write(9, std::vector<CPoint>{{1, 2}, {3, 4}, {5, 6}});
  const Bytes bytes = out.Finish();
  const auto tables = DecodeIndex(bytes);
  ASSERT_EQ(tables.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {  // element scopes, in writing order, each with its two members
    EXPECT_EQ(tables[i].start, 4 + 8 * i);
    ASSERT_EQ(tables[i].members.size(), 2u);
    EXPECT_EQ(tables[i].members[0], std::make_pair(1, std::uint32_t(4 + 8 * i)));
    EXPECT_EQ(tables[i].members[1], std::make_pair(2, std::uint32_t(8 + 8 * i)));
  }
  EXPECT_EQ(tables[3].start, 0u);
  ASSERT_EQ(tables[3].members.size(), 1u);
  EXPECT_EQ(tables[3].members[0], std::make_pair(9, 0u));
}

TEST(SerializerTest, MissingMembersKeepDefaultsAndUnknownOnesAreSkipped) {
  CItemWrittenOld old;
  old.a = 10, old.b = 20, old.c = 30;
  for (bool form1 : {false, true}) {
    SCOPED_TRACE(form1 ? "form 1" : "form 0");
    // As the root, as a member object, and as elements of a sequence followed by another member.
    const CItemReadNew root = ReadRoot<CItemReadNew>(form1 ? WriteRootForm1(old) : WriteRoot(old), form1);
    EXPECT_EQ(root.a, 10);
    EXPECT_EQ(root.c, 30);
    EXPECT_EQ(root.d, -1);

    CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
    out.Write(1, old);
    out.Write(2, std::vector<CItemWrittenOld>{old, old});
    out.Write(3, std::int32_t{99});
    CSerializer in(out.Finish(), form1);
    CItemReadNew member;
    in.Read(1, member);
    EXPECT_EQ(member.a, 10);
    EXPECT_EQ(member.c, 30);
    EXPECT_EQ(member.d, -1);
    std::vector<CItemReadNew> elements;
    in.Read(2, elements);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].a, 10);
    EXPECT_EQ(elements[1].c, 30);
    EXPECT_EQ(elements[1].d, -1);
    std::int32_t tail = 0;
    in.Read(3, tail);
    EXPECT_EQ(tail, 99);
    EXPECT_FALSE(in.HadError());
  }
}

TEST(SerializerTest, ContainerOfObjectsWrittenByOlderClassReadsIntoNewerOne) {
  std::vector<CEntryV1> old(3);
  for (int i = 0; i < 3; ++i) old[i].name = "entry" + std::to_string(i), old[i].size = 100 + i;
  for (bool form1 : {false, true}) {
    SCOPED_TRACE(form1 ? "form 1" : "form 0");
    CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
    out.Write(1, old);
    out.Write(2, std::string("after"));
    CSerializer in(out.Finish(), form1);
    std::vector<CEntryV2> entries;
    in.Read(1, entries);
    ASSERT_EQ(entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].name, "entry" + std::to_string(i));
      EXPECT_EQ(entries[i].size, 100 + i);
      EXPECT_EQ(entries[i].aliases, std::vector<std::string>{"default"});
    }
    std::string after;
    in.Read(2, after);
    EXPECT_EQ(after, "after");
  }
}

TEST(SerializerTest, ObjectsSharingAStartOffsetFindTheirOwnTables) {
  CDoubleWrapped value;
  value.wrapped.inner = {11, 12};
  value.wrapped.after = 13;
  value.more.resize(2);
  value.more[0].inner = {21, 22};
  value.more[0].after = 23;
  value.more[1].inner = {31, 32};
  value.more[1].after = 33;
  value.tail = 40;
  const Bytes bytes = WriteRoot(value);
  // Root, wrapped and wrapped.inner all start at offset 0.
  int at_zero = 0;
  for (const auto& t : DecodeIndex(bytes)) at_zero += t.start == 0;
  EXPECT_EQ(at_zero, 3);
  EXPECT_TRUE(ReadRoot<CDoubleWrapped>(bytes, false) == value);
  EXPECT_TRUE(ReadRoot<CDoubleWrapped>(WriteRootForm1(value), true) == value);
  // Inside a member object too, where the member's own table is not the root's.
  CSerializer out;
  out.Write(0, std::int32_t{1});
  out.Write(7, value);
  CSerializer in(out.Finish(), false);
  CDoubleWrapped copy;
  in.Read(7, copy);
  EXPECT_TRUE(copy == value);
}

TEST(SerializerTest, ReadsHandMadeForm1Stream) {
  // Root table (2 members), member 1 an int, member 2 an object {1: string} with offsets relative to its start.
  const Bytes bytes = CBytes{}
                          .u32(2).u32(1).u32(20).u32(2).u32(24)
                          .u32(0x01020304)
                          // object at 24: length 4 + 8 + 6, one member at relative offset 16
                          .u32(18).u32(1).u32(1).u32(16).str("hi")
                          .b;
  CSerializer in(bytes, true);
  std::int32_t number = 0;
  in.Read(1, number);
  EXPECT_EQ(number, 0x01020304);
  ASSERT_FALSE(in.EnterObject(2));
  std::string text;
  in.Read(1, text);
  EXPECT_EQ(text, "hi");
  in.LeaveObject();
  EXPECT_EQ(in.GetPosition(), bytes.size());
  EXPECT_FALSE(in.HadError());
}

TEST(SerializerTest, PlainValuesWithIdZeroReadAtTheCurrentPosition) {
  // How an archive index is stored: one map with no member id.
  std::unordered_map<std::string, CEntryV1> index;
  index["a\\b.png"].size = 5;
  index["c.txt"].name = "x";
  for (bool form1 : {false, true}) {
    CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
    out.Write(0, index);
    out.Write(0, std::int32_t{-7});
    CSerializer in(out.Finish(), form1);
    std::unordered_map<std::string, CEntryV1> copy;
    std::int32_t after = 0;
    in.Read(0, copy);
    in.Read(0, after);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy["a\\b.png"].size, 5);
    EXPECT_EQ(copy["c.txt"].name, "x");
    EXPECT_EQ(after, -7);
  }
}

// ---- hostile input

struct CCorruptCase {
  const char* what;
  Bytes bytes;
  bool form1;
};

// Streams whose counts, lengths or tables cannot be right. Reading them must end at once with every target unchanged.
std::vector<CCorruptCase> CorruptCases() {
  const std::uint32_t huge = 0xFFFFFFFF;
  // Form 0 data of one huge count at offset 0, which members 1 to 5 of the root all point at.
  CBytes huge_at_zero;
  huge_at_zero.u32(huge).u32(1).u32(0).u32(5);
  for (std::uint32_t id = 1; id <= 5; ++id) huge_at_zero.u32(id).u32(0);
  huge_at_zero.u32(4);
  return {
      {"counts and lengths of 0xFFFFFFFF", huge_at_zero.b, false},
      {"index scope count", CBytes{}.u32(1).u32(huge).u32(4).b, false},
      {"index member count", CBytes{}.u32(1).u32(1).u32(0).u32(huge).u32(4).b, false},
      {"index offset beyond the end", CBytes{}.u32(1).u32(huge).b, false},
      {"member offset beyond the data", CBytes{}.u32(1).u32(1).u32(0).u32(1).u32(1).u32(huge).u32(4).b, false},
      {"too short for an index", CBytes{}.u8(1).u8(0).b, false},
      {"form 1 root member count", CBytes{}.u32(huge).u32(1).b, true},
      {"form 1 object length", CBytes{}.u32(1).u32(5).u32(12).u32(huge).u32(0).b, true},
      {"form 1 object member count", CBytes{}.u32(1).u32(5).u32(12).u32(4).u32(huge).b, true},
      {"form 1 string length", CBytes{}.u32(1).u32(1).u32(12).u32(huge).u8('x').b, true},
      {"form 1 sequence count", CBytes{}.u32(1).u32(2).u32(12).u32(huge).u32(0).b, true},
  };
}

TEST(SerializerTest, CorruptCountsAndLengthsLeaveTargetsUnchanged) {
  for (const auto& c : CorruptCases()) {
    SCOPED_TRACE(c.what);
    CSerializer in(c.bytes, c.form1);
    std::string text = "keep";
    std::vector<std::string> list{"keep"};
    std::vector<CPoint> points{{1, 1}};
    std::map<std::string, std::int32_t> map{{"keep", 1}};
    CPoint object(7, 7);
    for (MemberId id : {1, 2, 3, 4}) {
      in.Read(id, text);
      in.Read(id, list);
      in.Read(id, points);
      in.Read(id, map);
    }
    in.Read(5, object);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(list, std::vector<std::string>{"keep"});
    EXPECT_EQ(points, std::vector<CPoint>{CPoint(1, 1)});
    EXPECT_EQ((map), (std::map<std::string, std::int32_t>{{"keep", 1}}));
    EXPECT_TRUE(object == CPoint(7, 7));
    EXPECT_TRUE(in.HadError());
  }
}

TEST(SerializerTest, EveryTruncationOfAStreamIsSafe) {
  const CRecord record = MakeSampleRecord();
  for (bool form1 : {false, true}) {
    const Bytes full = form1 ? WriteRootForm1(record) : WriteRoot(record);
    for (std::size_t size = 0; size < full.size(); ++size) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
      bool error = false;
      const CRecord copy = ReadRoot<CRecord>(cut, form1, &error);
      // A cut stream never reads back as the whole record. Form 1 meets the cut; form 0 loses its index, and the last
      // four bytes left rarely make a valid index by chance, which must then find nothing.
      EXPECT_FALSE(copy == record) << size;
      if (form1) {
        EXPECT_TRUE(error) << size;
      } else {
        EXPECT_TRUE(error || copy == CRecord{}) << size;
      }
    }
  }
}

TEST(SerializerTest, TablesPointingBackwardsEndQuickly) {
  // The root's children (member 2) lie at 0: a count of 1, then an element scope at 4 whose children lie at 8: a
  // count of 1 and an element at 12 whose children point back at 0. A trusting reader recurses for ever.
  const Bytes loop = CBytes{}
                         .u32(1).u32(0).u32(1)
                         .u32(3)                          // index at 12: three scopes
                         .u32(4).u32(1).u32(2).u32(8)
                         .u32(12).u32(1).u32(2).u32(0)
                         .u32(0).u32(1).u32(2).u32(0)     // root
                         .u32(12)
                         .b;
  bool error = false;
  ReadRoot<CNode>(loop, false, &error);
  EXPECT_TRUE(error);

  // 64 elements of zero bytes, 64 tables at their offset each pointing back at the whole sequence: 64^64 reads for
  // a trusting reader, a bounded amount of work here.
  CBytes wide;
  const std::uint32_t count = 64;
  wide.u32(count).u32(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) wide.u32(4).u32(1).u32(2).u32(0);
  wide.u32(0).u32(1).u32(2).u32(0).u32(4);
  ReadRoot<CNode>(wide.b, false, &error);
  EXPECT_TRUE(error);
}

TEST(SerializerTest, NestingDeeperThanTheLimitIsRefused) {
  CNode root;
  CNode* node = &root;
  for (std::size_t depth = 0; depth < CSerializer::kMaxDepth + 50; ++depth) {
    node->children.resize(1);
    node = &node->children[0];
    node->value = static_cast<std::int32_t>(depth);
  }
  for (bool form1 : {false, true}) {
    bool error = false;
    const CNode copy = ReadRoot<CNode>(form1 ? WriteRootForm1(root) : WriteRoot(root), form1, &error);
    EXPECT_TRUE(error);
    // The innermost level that fits is read; the sequence that would go deeper is dropped whole.
    std::size_t levels = 0;
    for (const CNode* at = &copy; !at->children.empty(); at = &at->children[0]) ++levels;
    EXPECT_GT(levels, 10u);
    EXPECT_LT(levels, CSerializer::kMaxDepth);
  }
}

TEST(SerializerTest, ReaderCopiesOrSharesTheBlock) {
  CSerializer out;
  out.Write(3, std::string("shared"));
  const Bytes bytes = out.Finish();
  std::string a, b;
  CSerializer from_pointer(bytes.data(), bytes.size(), false);
  from_pointer.Read(3, a);
  CSerializer from_memory(std::make_shared<const CMemory>(bytes), false);
  from_memory.Read(3, b);
  EXPECT_EQ(a, "shared");
  EXPECT_EQ(b, "shared");
  EXPECT_TRUE(from_memory.HasMember(3));
  EXPECT_FALSE(from_memory.HasMember(4));
}

}  // namespace
}  // namespace kavelin::test
