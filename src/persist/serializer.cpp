// The member-id value stream: writer of both forms (form 1 only for the archive tool) and reader of both forms.
#include "persist/serializer.h"

#include <cassert>
#include <cstring>
#include <limits>

#include "core/count_limit.h"

namespace kavelin {

namespace {

// Offsets, counts and lengths are stored as 32-bit words, and anything larger sets the error flag.
constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutU32At(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------- construction

CSerializer::CSerializer() : CSerializer(false) {}

// The writer starts with the root scope open at offset 0, and only Finish closes it.
CSerializer::CSerializer(bool form1_writer) : form1_(form1_writer) { write_scopes_.push_back({0, 0}); }

CSerializer CSerializer::MakeForm1Writer() { return CSerializer(true); }

CSerializer::CSerializer(std::vector<std::uint8_t> bytes, bool form1) {
  InitReader(std::make_shared<const CMemory>(std::move(bytes)), form1);
}

CSerializer::CSerializer(const void* data, std::size_t size, bool form1) {
  InitReader(std::make_shared<const CMemory>(data, size), form1);
}

CSerializer::CSerializer(CMemoryPtr memory, bool form1) {
  // A null memory becomes an empty one, which the parsers then refuse as shorter than 4 bytes.
  InitReader(memory ? std::move(memory) : std::make_shared<const CMemory>(), form1);
}

CSerializer::CSerializer(CSerializer&&) noexcept = default;
CSerializer& CSerializer::operator=(CSerializer&&) noexcept = default;
CSerializer::~CSerializer() = default;

void CSerializer::InitReader(CMemoryPtr memory, bool form1) {
  reader_ = true;
  form1_ = form1;
  in_.Attach(std::move(memory));
  const std::size_t size = in_.GetReadSize();
  // Honest data is read about once; offsets that point backwards could make a reader go round in circles.
  budget_ = 4 * size + 4096;
  if (form1_) {
    // Form 1 has no trailing index, so values may run to the end of the data.
    data_end_ = size;
    ParseForm1Root();
  } else {
    ParseIndex();
  }
}

void CSerializer::ParseIndex() {
  const std::size_t size = in_.GetReadSize();
  const std::uint8_t* data = in_.GetReadData();
  read_scopes_.push_back({});
  // On a bad index the reader keeps one empty root scope: with data_end_ at 0, every read fails
  // its range check, and no tables remain for lookups.
  auto fail = [this] {
    error_ = true;
    data_end_ = 0;
    tables_.clear();
    members_.clear();
    order_.clear();
  };
  if (size < 4) return fail();
  // Form 0 ends with the index's start as its last word. The index runs from there to those last 4
  // bytes: a scope count, then for each scope its start, its member count and that many id and
  // offset pairs.
  const std::size_t index_start = GetU32(data + size - 4);
  if (index_start > size - 4) return fail();
  const std::size_t index_end = size - 4;
  std::size_t pos = index_start;
  if (RangeExceeds(pos, 4, index_end)) return fail();
  const std::uint32_t scope_count = GetU32(data + pos);
  pos += 4;
  // Every writer files at least the root scope.
  if (scope_count == 0 || CountExceeds(scope_count, 8, index_end - pos)) return fail();
  tables_.reserve(scope_count);
  for (std::uint32_t i = 0; i < scope_count; ++i) {
    if (RangeExceeds(pos, 8, index_end)) return fail();
    Table table;
    table.start = GetU32(data + pos);
    const std::uint32_t member_count = GetU32(data + pos + 4);
    pos += 8;
    if (CountExceeds(member_count, 8, index_end - pos)) return fail();
    table.first = members_.size();
    table.count = member_count;
    for (std::uint32_t m = 0; m < member_count; ++m, pos += 8) {
      // All tables share one members_ list, and each table records its own slice as first and
      // count.
      members_.emplace_back(static_cast<MemberId>(GetU32(data + pos)), GetU32(data + pos + 4));
    }
    tables_.push_back(table);
  }
  // Values lie only before the index, so reads stop at index_start.
  data_end_ = index_start;
  budget_ += scope_count;

  // Sorted ids for lookups; stable, so a duplicated id finds the first one written.
  for (Table& table : tables_) {
    auto begin = members_.begin() + static_cast<std::ptrdiff_t>(table.first);
    std::stable_sort(begin, begin + static_cast<std::ptrdiff_t>(table.count),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Several tables can share a start offset (an object whose first member is an object starts where its child does).
  // Tables are filed in closing order, children before parents, so by start and then latest closed first, the list
  // for one offset runs from the outermost scope inwards.
  order_.resize(tables_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  // Ties go to the higher table index, which is the later-closed, outer scope, and rank is each
  // table's place in this order so EnterScopeHere can step inwards. Example: object A at offset 40
  // whose first member is object B at 40; B is filed as table 3 and A as table 5, so order lists 5
  // before 3.
  std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return tables_[a].start != tables_[b].start ? tables_[a].start < tables_[b].start : a > b;
  });
  for (std::size_t rank = 0; rank < order_.size(); ++rank) tables_[order_[rank]].rank = rank;

  ReadScope& root = read_scopes_.back();
  if (!tables_.empty()) {
    // Finish files the root table last, so the last table is the root.
    root.table = static_cast<std::ptrdiff_t>(tables_.size() - 1);
    // Clamped so that a stored root start past the values cannot place the reader beyond
    // data_end_.
    root.start = std::min<std::size_t>(tables_.back().start, data_end_);
  }
  root.furthest = root.start;
  root.end = data_end_;
  in_.SetPosition(root.start);
}

void CSerializer::ParseForm1Root() {
  const std::size_t size = in_.GetReadSize();
  const std::uint8_t* data = in_.GetReadData();
  read_scopes_.push_back({});
  ReadScope& root = read_scopes_.back();
  root.end = size;
  if (size < 4) {
    error_ = true;
    return;
  }
  // Form 1's root table sits at the stream's start as a member count and its pairs, with offsets
  // counted from the stream's start, so reading begins right after the table.
  const std::uint32_t member_count = GetU32(data);
  if (CountExceeds(member_count, 8, size - 4)) {
    error_ = true;
    return;
  }
  Table table;
  table.first = 0;
  table.count = member_count;
  for (std::uint32_t m = 0; m < member_count; ++m) {
    const std::uint8_t* pair = data + 4 + 8 * static_cast<std::size_t>(m);
    members_.emplace_back(static_cast<MemberId>(GetU32(pair)), GetU32(pair + 4));
  }
  std::stable_sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  tables_.push_back(table);
  root.table = 0;
  root.members_mark = 0;
  root.furthest = 4 + 8 * static_cast<std::size_t>(member_count);
  in_.SetPosition(root.furthest);
}

// ---------------------------------------------------------------- writing

std::size_t CSerializer::WriteOffset() const {
  // In form 1 offsets are relative to the open scope's start, because PopScope later puts a header
  // in front of the scope and adds its size to them; in form 0 they are absolute stream positions.
  return form1_ ? form1_bytes_.size() - write_scopes_.back().start : out_.GetWrittenSize();
}

void CSerializer::Note(MemberId id) {
  if (reader_) {
    error_ = true;
    return;
  }
  // Id 0 marks an anonymous value: its bytes are written but it gets no table entry, so it can
  // only be read by position.
  if (id == 0) return;
  const std::size_t offset = WriteOffset();
  if (offset > kMaxOffset) error_ = true;
  members_.emplace_back(id, static_cast<std::uint32_t>(offset));
}

void CSerializer::Append(const void* data, std::size_t size) {
  if (reader_) {
    error_ = true;
    return;
  }
  if (form1_) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    form1_bytes_.insert(form1_bytes_.end(), bytes, bytes + size);
  } else {
    out_.Write(data, size);
  }
}

void CSerializer::WriteU32(std::uint32_t value) {
  std::uint8_t bytes[4];
  PutU32At(bytes, value);
  Append(bytes, 4);
}

void CSerializer::WriteCount(std::size_t count) {
  if (count > kMaxOffset) error_ = true;
  WriteU32(static_cast<std::uint32_t>(count));
}

void CSerializer::WriteString(const std::string& value) {
  WriteCount(value.size());
  Append(value.data(), value.size());
}

void CSerializer::PushScope() {
  if (reader_) {
    error_ = true;
    return;
  }
  // A scope records where its bytes start and how many members were already noted, so PopScope can
  // tell which members are its own.
  write_scopes_.push_back({form1_ ? form1_bytes_.size() : out_.GetWrittenSize(), members_.size()});
}

void CSerializer::PopScope() {
  if (reader_ || write_scopes_.size() <= 1) {  // the root is closed only by Finish
    error_ = true;
    return;
  }
  const WriteScope scope = write_scopes_.back();
  write_scopes_.pop_back();
  // Members noted since the push belong to this scope; afterwards they are cut from members_ so
  // the parent's list continues where it stopped.
  const std::size_t count = members_.size() - scope.members_mark;
  if (form1_) {
    // The object gets its length and table in front; offsets become relative to the object's start.
    const std::size_t header = 8 + 8 * count;
    const std::size_t body = form1_bytes_.size() - scope.start;
    if (header + body - 4 > kMaxOffset) error_ = true;
    std::vector<std::uint8_t> head;
    head.reserve(header);
    PutU32(head, static_cast<std::uint32_t>(header - 4 + body));
    PutU32(head, static_cast<std::uint32_t>(count));
    for (std::size_t i = scope.members_mark; i < members_.size(); ++i) {
      PutU32(head, static_cast<std::uint32_t>(members_[i].first));
      PutU32(head, static_cast<std::uint32_t>(header + members_[i].second));
    }
    // Inserting at the scope's start moves the scope's own bytes back by the header's size, which
    // the header offsets already include.
    form1_bytes_.insert(form1_bytes_.begin() + static_cast<std::ptrdiff_t>(scope.start), head.begin(), head.end());
  } else {
    if (scope.start > kMaxOffset) error_ = true;
    // In form 0 each closed scope's table is filed into index_ in closing order, so children come
    // before their parents.
    PutU32(index_, static_cast<std::uint32_t>(scope.start));
    PutU32(index_, static_cast<std::uint32_t>(count));
    for (std::size_t i = scope.members_mark; i < members_.size(); ++i) {
      PutU32(index_, static_cast<std::uint32_t>(members_[i].first));
      PutU32(index_, members_[i].second);
    }
    ++index_scopes_;
  }
  members_.resize(scope.members_mark);
}

void CSerializer::BeginObject(MemberId id) {
  Note(id);
  PushScope();
}

void CSerializer::EndObject() { PopScope(); }

std::vector<std::uint8_t> CSerializer::Finish() {
  if (reader_) {
    error_ = true;
    return {};
  }
  assert(write_scopes_.size() == 1 && "every BeginObject needs its EndObject");
  // Without asserts, any unclosed scopes are closed here and the stream is marked as failed.
  while (write_scopes_.size() > 1) {
    error_ = true;
    PopScope();
  }
  std::vector<std::uint8_t> bytes;
  const std::size_t count = members_.size();
  if (form1_) {
    const std::size_t header = 4 + 8 * count;
    std::vector<std::uint8_t> head;
    head.reserve(header);
    PutU32(head, static_cast<std::uint32_t>(count));
    for (const auto& [id, offset] : members_) {
      PutU32(head, static_cast<std::uint32_t>(id));
      PutU32(head, static_cast<std::uint32_t>(header + offset));
    }
    bytes = std::move(form1_bytes_);
    bytes.insert(bytes.begin(), head.begin(), head.end());
  } else {
    // The root table is filed last, and ParseIndex relies on that to find it.
    PutU32(index_, 0);  // the root scope starts at the stream's start
    PutU32(index_, static_cast<std::uint32_t>(count));
    for (const auto& [id, offset] : members_) {
      PutU32(index_, static_cast<std::uint32_t>(id));
      PutU32(index_, offset);
    }
    const std::size_t index_start = out_.GetWrittenSize();
    if (index_start > kMaxOffset) error_ = true;
    std::uint8_t word[4];
    // The scope count includes the root's table.
    PutU32At(word, index_scopes_ + 1);
    out_.Write(word, 4);
    out_.Write(index_.data(), index_.size());
    PutU32At(word, static_cast<std::uint32_t>(index_start));
    out_.Write(word, 4);
    bytes = out_.TakeWritten();
  }
  // Start over as an empty writer of the same form.
  const bool error = error_;
  *this = CSerializer(form1_);
  error_ = error;
  return bytes;
}

// ---------------------------------------------------------------- reading

std::size_t CSerializer::GetPosition() const { return in_.GetPosition(); }

// When the budget runs out it is set to 0, so every later charge also fails.
bool CSerializer::Charge(std::size_t cost) {
  if (cost > budget_) {
    budget_ = 0;
    error_ = true;
    return true;
  }
  budget_ -= cost;
  return false;
}

std::ptrdiff_t CSerializer::FindMember(MemberId id) const {
  if (!reader_ || read_scopes_.empty()) return -1;
  const ReadScope& scope = read_scopes_.back();
  if (scope.table < 0) return -1;
  const Table& table = tables_[static_cast<std::size_t>(scope.table)];
  const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(table.first);
  const auto end = begin + static_cast<std::ptrdiff_t>(table.count);
  // Ids in each table were sorted when parsed, so a binary search finds the first-written entry
  // for an id; the result is an index into the whole of members_.
  const auto it = std::lower_bound(begin, end, id, [](const auto& pair, MemberId key) { return pair.first < key; });
  if (it == end || it->first != id) return -1;
  return it - members_.begin();
}

bool CSerializer::HasMember(MemberId id) const { return FindMember(id) >= 0; }

bool CSerializer::SeekMember(MemberId id) {
  const std::ptrdiff_t found = FindMember(id);
  if (found < 0) return true;
  // For a form-1 object, base is the object's start, and the member's offset is counted from
  // there.
  const std::size_t position = read_scopes_.back().base + members_[static_cast<std::size_t>(found)].second;
  // A position equal to data_end_ is allowed, for a value of zero bytes at the very end.
  if (position > data_end_) {
    error_ = true;
    return true;
  }
  in_.SetPosition(position);
  return false;
}

bool CSerializer::ReadBytes(void* buffer, std::size_t size) {
  if (!reader_) return true;
  const std::size_t position = in_.GetPosition();
  if (RangeExceeds(position, size, data_end_)) {
    error_ = true;
    return true;
  }
  // A zero-byte read still costs one unit, so repeated empty reads also use up the budget.
  if (Charge(std::max<std::size_t>(size, 1))) return true;
  in_.Read(buffer, size);
  ReadScope& scope = read_scopes_.back();
  // furthest records how far this scope's values reach; LeaveObject resumes there in form 0, where
  // objects carry no length.
  scope.furthest = std::max(scope.furthest, position + size);
  return false;
}

bool CSerializer::ReadU32(std::uint32_t& value) {
  std::uint8_t bytes[4];
  if (ReadBytes(bytes, 4)) return true;
  value = GetU32(bytes);
  return false;
}

bool CSerializer::ReadCount(std::size_t& count, std::size_t min_size) {
  std::uint32_t stored = 0;
  if (ReadU32(stored)) return true;
  const std::size_t left = data_end_ - in_.GetPosition();
  // Elements that take no bytes (objects in form 0) each need a scope of their own in the index.
  const bool too_many = min_size == 0 ? stored > tables_.size() : CountExceeds(stored, min_size, left);
  if (too_many) {
    error_ = true;
    return true;
  }
  count = stored;
  return false;
}

bool CSerializer::ReadStringValue(std::string& value) {
  std::size_t length = 0;
  if (ReadCount(length, 1)) return true;
  std::string bytes(length, '\0');
  if (ReadBytes(bytes.data(), length)) return true;
  value = std::move(bytes);
  return false;
}

bool CSerializer::EnterScopeHere() {
  if (!reader_) return true;
  // Nesting deeper than kMaxDepth is refused, so crafted data cannot grow the scope stack without
  // bound.
  if (read_scopes_.size() >= kMaxDepth) {
    error_ = true;
    return true;
  }
  if (Charge(1)) return true;
  const std::size_t position = in_.GetPosition();
  const ReadScope& parent = read_scopes_.back();
  ReadScope scope;
  scope.start = position;
  scope.furthest = position;
  if (!form1_) {
    // An object inside a scope that starts at the same offset is that scope's first value: the next table inwards.
    // Otherwise the outermost table filed for this offset.
    if (parent.start == position && parent.table >= 0) {
      // Continuing the example: inside A (table 5, starting at 40), entering at 40 takes the next
      // rank, which is table 3, and so B.
      const std::size_t next = tables_[static_cast<std::size_t>(parent.table)].rank + 1;
      if (next < order_.size() && tables_[order_[next]].start == position) scope.table = order_[next];
    } else if (parent.start != position) {
      // A binary search over order_ by start lands on the first table filed for this offset, which
      // is the outermost one.
      const auto it = std::lower_bound(order_.begin(), order_.end(), position,
                                       [this](std::uint32_t table, std::size_t key) { return tables_[table].start < key; });
      if (it != order_.end() && tables_[*it].start == position) scope.table = *it;
    }
    read_scopes_.push_back(scope);
    return false;
  }
  // Form 1: u32 length, then the table; offsets are relative to the object's start.
  const std::uint8_t* data = in_.GetReadData();
  if (RangeExceeds(position, 8, data_end_)) {
    error_ = true;
    return true;
  }
  // The length counts the bytes after the length word, so the object ends at position + 4 +
  // length.
  const std::size_t length = GetU32(data + position);
  const std::size_t member_count = GetU32(data + position + 4);
  // A length below 4 is refused because the member count alone takes 4 bytes.
  if (length < 4 || RangeExceeds(position + 4, length, data_end_) || CountExceeds(member_count, 8, length - 4) ||
      Charge(8 * member_count)) {
    error_ = true;
    return true;
  }
  Table table;
  table.start = static_cast<std::uint32_t>(position);
  table.first = members_.size();
  table.count = member_count;
  for (std::size_t m = 0; m < member_count; ++m) {
    const std::uint8_t* pair = data + position + 8 + 8 * m;
    members_.emplace_back(static_cast<MemberId>(GetU32(pair)), GetU32(pair + 4));
  }
  // Only this object's entries are sorted; they sit after those of the enclosing scopes.
  std::stable_sort(members_.begin() + static_cast<std::ptrdiff_t>(table.first), members_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  scope.members_mark = table.first;
  scope.base = position;
  scope.end = position + 4 + length;
  scope.table = static_cast<std::ptrdiff_t>(tables_.size());
  tables_.push_back(table);
  read_scopes_.push_back(scope);
  // The object's values start right after its table of pairs.
  in_.SetPosition(position + 8 + 8 * member_count);
  return false;
}

bool CSerializer::EnterObject(MemberId id) {
  // With id 0, no member is looked up and the object is entered at the current position.
  if (id != 0 && SeekMember(id)) return true;
  return EnterScopeHere();
}

void CSerializer::LeaveObject() {
  // The root scope is never left.
  if (!reader_ || read_scopes_.size() <= 1) {
    error_ = true;
    return;
  }
  const ReadScope scope = read_scopes_.back();
  read_scopes_.pop_back();
  std::size_t next = scope.furthest;
  // Form 1 jumps to the object's stored end and drops its table, which was parsed on entry and
  // sits on top of tables_ and members_.
  if (form1_) {
    next = scope.end;
    tables_.pop_back();
    members_.resize(scope.members_mark);
  }
  in_.SetPosition(next);
  ReadScope& parent = read_scopes_.back();
  // The parent's reach grows to cover the whole child, so the parent's own LeaveObject resumes
  // past it.
  parent.furthest = std::max(parent.furthest, next);
}

}  // namespace kavelin
