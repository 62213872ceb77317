// The member-id value stream shared by save files and archive indexes: little-endian values, each optionally noted
// under a member id in the scope of the object that holds it, so a reader finds members by id, skips unknown ones and
// keeps defaults for missing ones.
//
// Usage
//   Writing (every writer produces the trailing-index form 0):
//     CSerializer out;                          // the root scope is open at offset 0
//     out.Write(1, std::int32_t{42});           // member 1 of the root scope
//     out.Write(2, names);                      // std::vector<std::string>: the id is noted once, elements are plain
//     out.Write(3, child);                      // an ISerializable: noted, then its members in a scope of its own
//     std::vector<std::uint8_t> bytes = out.Finish();
//   Reading a byte buffer, e.g. an archive index block after its XOR step:
//     CSerializer in(std::move(bytes), /*form1=*/version <= 5);  // or (pointer, size, form1), which copies
//     std::int32_t value = 0;
//     in.Read(1, value);                        // missing id or corrupt data: value keeps what it had
//     std::unordered_map<std::string, CFileInfo> index;  // CFileInfo derives from ISerializable
//     in.Read(0, index);                        // id 0: the value at the current position (the first value)
//     if (in.HadError()) ...                    // corrupt data was met; missing ids are not errors
//   A class reads its members inside deserialize() with Read(id, member), and its object members with
//   Read(id, object) or EnterObject(id) ... LeaveObject().
//   The library links kavelin_files (CBinaryStream); the archive code in kavelin_files linking kavelin_persist back
//   makes a cycle of static libraries, which CMake resolves.
//
// Supported values: bool, std::uint8_t, std::int32_t, std::uint32_t, std::string, std::pair, objects (ISerializable,
// std::shared_ptr / std::unique_ptr to one; a null pointer is written as an empty object), std::vector, std::deque,
// std::list, std::map, std::unordered_map (written in sorted key order so equal values give equal bytes).
// Reading never allocates for, or loops over, a count or length the remaining bytes cannot hold, and stops on nesting
// deeper than kMaxDepth or on reading far more than the data holds (offsets pointing backwards), so hostile input ends
// quickly with HadError() set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/binary_stream.h"
#include "files/memory.h"
#include "persist/serializable.h"

namespace kavelin {

using MemberId = std::int32_t;

namespace serial_detail {
template <class T> struct IsSequence : std::false_type {};
template <class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::deque<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::list<T, A>> : std::true_type {};
template <class T> struct IsOrderedMap : std::false_type {};
template <class K, class V, class C, class A> struct IsOrderedMap<std::map<K, V, C, A>> : std::true_type {};
template <class T> struct IsHashMap : std::false_type {};
template <class K, class V, class H, class E, class A>
struct IsHashMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T> struct PointerTarget { using type = void; };
template <class T> struct PointerTarget<std::shared_ptr<T>> { using type = T; };
template <class T, class D> struct PointerTarget<std::unique_ptr<T, D>> { using type = T; };
template <class T>
inline constexpr bool kIsObject = std::is_base_of_v<ISerializable, T>;
template <class T>
inline constexpr bool kIsObjectPointer = std::is_base_of_v<ISerializable, typename PointerTarget<T>::type>;
template <class T> inline constexpr bool kAlwaysFalse = false;
}  // namespace serial_detail

class CSerializer {
 public:
  // Nesting deeper than this is treated as corrupt data when reading.
  static constexpr std::size_t kMaxDepth = 200;

  // A writer of form 0, root scope open.
  CSerializer();
  // A writer of form 1 (inline tables). Only the archive tool needs it, for archive versions 1 to 5.
  static CSerializer MakeForm1Writer();
  // A reader over finished bytes; form1 selects the inline-table form, otherwise the trailing index is read.
  CSerializer(std::vector<std::uint8_t> bytes, bool form1);
  CSerializer(const void* data, std::size_t size, bool form1);
  CSerializer(CMemoryPtr memory, bool form1);

  CSerializer(CSerializer&&) noexcept;
  CSerializer& operator=(CSerializer&&) noexcept;
  ~CSerializer();

  bool IsReader() const { return reader_; }
  // Reading: true once corrupt data was met (a count, length or offset that cannot be right, an index that does
  // not parse, too deep nesting). Writing: true when the stream outgrew 32-bit offsets or scopes were misused.
  bool HadError() const { return error_; }

  // ---- writing ----
  // Notes (id, offset) in the current scope unless id is 0, then appends the value.
  template <class T>
  void Write(MemberId id, const T& value) {
    Note(id);
    WriteValue(value);
  }
  // An object member written by hand: notes the id and opens a scope there; EndObject closes it.
  void BeginObject(MemberId id);
  void EndObject();
  // A capacity hint: room for about size bytes of values, so a stream of up to that size is written
  // without reallocating.
  void Reserve(std::size_t size) { out_.Reserve(size); }
  // Blocks the value buffer has taken so far (1 when the hint was big enough).
  std::size_t WriteBlockCount() const { return out_.GetWriteBlockCount(); }
  // Closes the root scope, appends the index (form 0) or puts the root table in front (form 1), and hands out the
  // bytes. The writer is empty afterwards.
  std::vector<std::uint8_t> Finish();

  // ---- reading ----
  // Reads member id of the current scope (id 0: the value at the current position). A missing id, an offset outside
  // the data or a value running past the end leaves value unchanged. Objects are read in place.
  template <class T>
  void Read(MemberId id, T& value) {
    if (id != 0 && SeekMember(id)) return;
    if constexpr (serial_detail::kIsObject<T>) {
      ReadObject(value);
    } else {
      T temp{};
      if (!ReadValue(temp)) value = std::move(temp);
    }
  }
  // True when the current scope's table holds id.
  bool HasMember(MemberId id) const;
  // Enters object member id (id 0: the object at the current position); true on failure (missing or corrupt), and
  // then LeaveObject must not be called.
  bool EnterObject(MemberId id);
  // Leaves the scope: form 0 continues after the furthest value read in it, form 1 after the object's length.
  void LeaveObject();
  // Read position in the data.
  std::size_t GetPosition() const;

 private:
  struct Table {
    std::uint32_t start = 0;
    std::size_t first = 0;  // range in members_
    std::size_t count = 0;
    std::size_t rank = 0;  // form 0: position in order_
    bool sorted = false;
  };
  struct ReadScope {
    std::size_t start = 0;
    std::size_t base = 0;      // offsets in the table are relative to this
    std::size_t furthest = 0;  // end of the furthest value read in the scope
    std::size_t end = 0;       // form 1: where reading continues after the scope
    std::ptrdiff_t table = -1;
    std::size_t members_mark = 0;  // form 1: members_ size before this scope's table
  };
  struct WriteScope {
    std::size_t start = 0;  // form 0: absolute offset; form 1: index of the body in form1_bytes_
    std::size_t members_mark = 0;
  };

  explicit CSerializer(bool form1_writer);
  void InitReader(CMemoryPtr memory, bool form1);
  void ParseIndex();
  void ParseForm1Root();

  // writing
  void Note(MemberId id);
  std::size_t WriteOffset() const;
  void Append(const void* data, std::size_t size);
  void WriteByte(std::uint8_t value) { Append(&value, 1); }
  void WriteU32(std::uint32_t value);
  void WriteCount(std::size_t count);
  void WriteString(const std::string& value);
  void PushScope();
  void PopScope();

  // reading
  bool SeekMember(MemberId id);
  std::ptrdiff_t FindMember(MemberId id) const;
  bool Charge(std::size_t cost);
  bool ReadBytes(void* buffer, std::size_t size);
  bool ReadU32(std::uint32_t& value);
  bool ReadCount(std::size_t& count, std::size_t min_size);
  bool ReadStringValue(std::string& value);
  bool EnterScopeHere();
  void ReadObject(ISerializable& object) {
    if (EnterScopeHere()) return;
    object.deserialize(*this);
    LeaveObject();
  }

  template <class T>
  void WriteValue(const T& value) {
    using namespace serial_detail;
    if constexpr (std::is_same_v<T, bool>) {
      WriteByte(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      WriteByte(value);
    } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
      WriteU32(static_cast<std::uint32_t>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
      WriteString(value);
    } else if constexpr (kIsObject<T>) {
      PushScope();
      value.serialize(*this);
      PopScope();
    } else if constexpr (kIsObjectPointer<T>) {
      PushScope();
      if (value) value->serialize(*this);
      PopScope();
    } else if constexpr (IsPair<T>::value) {
      WriteValue(value.first);
      WriteValue(value.second);
    } else if constexpr (IsSequence<T>::value || IsOrderedMap<T>::value) {
      WriteCount(value.size());
      for (const auto& element : value) WriteValue(element);
    } else if constexpr (IsHashMap<T>::value) {
      std::vector<const typename T::value_type*> sorted;
      sorted.reserve(value.size());
      for (const auto& entry : value) sorted.push_back(&entry);
      std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
      WriteCount(sorted.size());
      for (const auto* entry : sorted) {
        WriteValue(entry->first);
        WriteValue(entry->second);
      }
    } else {
      static_assert(kAlwaysFalse<T>, "type not supported by the stream");
    }
  }

  // Smallest encoded size of a value of type T; objects take no bytes of their own in form 0.
  template <class T>
  std::size_t MinSize() const {
    using namespace serial_detail;
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t>) {
      return 1;
    } else if constexpr (kIsObject<T> || kIsObjectPointer<T>) {
      return form1_ ? 8 : 0;
    } else if constexpr (IsPair<T>::value) {
      return MinSize<std::remove_const_t<typename T::first_type>>() + MinSize<typename T::second_type>();
    } else {
      return 4;
    }
  }

  // Reads into a default-constructed target; true on failure (the caller then drops the target).
  template <class T>
  bool ReadValue(T& value) {
    using namespace serial_detail;
    if constexpr (std::is_same_v<T, bool>) {
      std::uint8_t byte = 0;
      if (ReadBytes(&byte, 1)) return true;
      value = byte != 0;
      return false;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      return ReadBytes(&value, 1);
    } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
      std::uint32_t bits = 0;
      if (ReadU32(bits)) return true;
      value = static_cast<T>(bits);
      return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return ReadStringValue(value);
    } else if constexpr (kIsObject<T>) {
      if (EnterScopeHere()) return true;
      value.deserialize(*this);
      LeaveObject();
      return false;
    } else if constexpr (kIsObjectPointer<T>) {
      using Target = typename PointerTarget<T>::type;
      T object(new Target());
      if (ReadValue(*object)) return true;
      value = std::move(object);
      return false;
    } else if constexpr (IsPair<T>::value) {
      return ReadValue(value.first) || ReadValue(value.second);
    } else if constexpr (IsSequence<T>::value) {
      using Element = typename T::value_type;
      std::size_t count = 0;
      if (ReadCount(count, MinSize<Element>())) return true;
      value.clear();
      for (std::size_t i = 0; i < count; ++i) {
        Element element{};
        if (ReadValue(element)) return true;
        value.push_back(std::move(element));
      }
      return false;
    } else if constexpr (IsOrderedMap<T>::value || IsHashMap<T>::value) {
      using Key = typename T::key_type;
      using Mapped = typename T::mapped_type;
      std::size_t count = 0;
      if (ReadCount(count, MinSize<Key>() + MinSize<Mapped>())) return true;
      value.clear();
      for (std::size_t i = 0; i < count; ++i) {
        Key key{};
        Mapped mapped{};
        if (ReadValue(key) || ReadValue(mapped)) return true;
        value.insert_or_assign(std::move(key), std::move(mapped));
      }
      return false;
    } else {
      static_assert(kAlwaysFalse<T>, "type not supported by the stream");
    }
  }

  bool reader_ = false;
  bool form1_ = false;
  bool error_ = false;

  // writing
  CBinaryStream out_;                     // form 0 values
  std::vector<std::uint8_t> form1_bytes_;  // form 1 values; nested scopes get their header inserted on closing
  std::vector<WriteScope> write_scopes_;
  std::vector<std::uint8_t> index_;  // form 0: tables of closed scopes, in closing order
  std::uint32_t index_scopes_ = 0;

  // shared: (id, offset) pairs of every table
  std::vector<std::pair<MemberId, std::uint32_t>> members_;

  // reading
  CBinaryStream in_;
  std::size_t data_end_ = 0;  // values end here (form 0: where the index begins)
  std::vector<Table> tables_;
  std::vector<std::uint32_t> order_;  // form 0: table numbers by start offset, outermost first
  std::vector<ReadScope> read_scopes_;
  std::size_t budget_ = 0;  // bytes and values that may still be read
};

}  // namespace kavelin
