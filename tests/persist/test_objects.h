// Serializable test classes standing in for the engine's own: nested objects, containers of objects, maps, and two
// generations of one class for the member-tolerance rules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "persist/serializer.h"

namespace kavelin::test {

// A point whose two members are keyed 1 and 2; deserialize reads the same keys in the same order
// that serialize writes them, and operator== lets a round trip be checked by value.
struct CPoint : ISerializable {
  std::int32_t x = 0;
  std::int32_t y = 0;
  CPoint() = default;
  CPoint(std::int32_t ax, std::int32_t ay) : x(ax), y(ay) {}
  void serialize(CSerializer& s) const override {
    s.Write(1, x);
    s.Write(2, y);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, x);
    s.Read(2, y);
  }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

// Every kind of value the stream knows.
struct CRecord : ISerializable {
  std::string name;
  CPoint position;
  std::vector<CPoint> points;
  std::map<std::string, std::int32_t> counts;
  std::unordered_map<std::string, std::string> tags;
  bool flag = false;
  std::uint8_t byte = 0;
  std::uint32_t big = 0;
  // Each entry is a separately allocated point, so a round trip also has to rebuild objects held
  // behind pointers.
  std::vector<std::shared_ptr<CPoint>> shared;
  std::map<std::int32_t, std::vector<std::string>> lists;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;

  void serialize(CSerializer& s) const override {
    s.Write(1, name);
    s.Write(2, position);
    s.Write(3, points);
    s.Write(4, counts);
    s.Write(5, tags);
    s.Write(6, flag);
    s.Write(7, byte);
    s.Write(8, big);
    s.Write(9, shared);
    s.Write(10, lists);
    s.Write(11, ranges);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, name);
    s.Read(2, position);
    s.Read(3, points);
    s.Read(4, counts);
    s.Read(5, tags);
    s.Read(6, flag);
    s.Read(7, byte);
    s.Read(8, big);
    s.Read(9, shared);
    s.Read(10, lists);
    s.Read(11, ranges);
  }
  // The shared entries are compared by the points they hold, not by pointer value, because a read
  // gives new objects; a null entry on either side counts as unequal.
  bool operator==(const CRecord& o) const {
    // The sizes are checked first so that indexing o.shared in the loop stays within its range.
    if (shared.size() != o.shared.size()) return false;
    for (std::size_t i = 0; i < shared.size(); ++i) {
      if (!shared[i] || !o.shared[i] || !(*shared[i] == *o.shared[i])) return false;
    }
    return name == o.name && position == o.position && points == o.points && counts == o.counts && tags == o.tags &&
           flag == o.flag && byte == o.byte && big == o.big && lists == o.lists && ranges == o.ranges;
  }
};

// An object whose first member is an object, whose first member is an object again: three scopes at one offset.
struct CWrapped : ISerializable {
  CPoint inner;
  std::int32_t after = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, inner);
    s.Write(2, after);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, inner);
    s.Read(2, after);
  }
  bool operator==(const CWrapped& o) const { return inner == o.inner && after == o.after; }
};

// Key 1 opens wrapped, whose key 1 opens inner, whose key 1 is x, so three nested scopes begin
// together; more repeats that nesting once per element, and tail is read only after all of them
// are closed.
struct CDoubleWrapped : ISerializable {
  CWrapped wrapped;
  std::vector<CWrapped> more;
  std::int32_t tail = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, wrapped);
    s.Write(2, more);
    s.Write(3, tail);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, wrapped);
    s.Read(2, more);
    s.Read(3, tail);
  }
  bool operator==(const CDoubleWrapped& o) const { return wrapped == o.wrapped && more == o.more && tail == o.tail; }
};

// Written with members 1, 2, 3; read by a class that expects 1, 3, 4.
struct CItemWrittenOld : ISerializable {
  // Key 2, written for b, is a member the reading class never asks for.
  std::int32_t a = 0, b = 0, c = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, a);
    s.Write(2, b);
    s.Write(3, c);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, a);
    s.Read(2, b);
    s.Read(3, c);
  }
};
struct CItemReadNew : ISerializable {
  // The -1 defaults differ from anything the reader could fill in from CItemWrittenOld's zero
  // defaults, so a test can tell which fields a read assigned; key 4 is never written by the old
  // class.
  std::int32_t a = -1, c = -1, d = -1;
  void serialize(CSerializer& s) const override {
    s.Write(1, a);
    s.Write(3, c);
    s.Write(4, d);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, a);
    s.Read(3, c);
    s.Read(4, d);
  }
};

// A class that gained an appended member: the older one writes fewer members.
struct CEntryV1 : ISerializable {
  std::string name;
  std::int32_t size = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, name);
    s.Write(2, size);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, name);
    s.Read(2, size);
  }
};
struct CEntryV2 : ISerializable {
  std::string name;
  std::int32_t size = 0;
  // A CEntryV1 stream has no key 3, so this non-empty default shows whether reading an older
  // stream touches aliases.
  std::vector<std::string> aliases{"default"};
  void serialize(CSerializer& s) const override {
    s.Write(1, name);
    s.Write(2, size);
    s.Write(3, aliases);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, name);
    s.Read(2, size);
    s.Read(3, aliases);
  }
};

// A tree of its own type: hostile tables can point a child back at its parent.
struct CNode : ISerializable {
  std::int32_t value = 0;
  // Reading children calls deserialize on CNode again, so the depth of a read follows the depth of
  // the data.
  std::vector<CNode> children;
  void serialize(CSerializer& s) const override {
    s.Write(1, value);
    s.Write(2, children);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, value);
    s.Read(2, children);
  }
};

// Fills every CRecord member with edge values: negative and extreme integers, an empty map key, an
// empty string value, an empty vector, a maximal unsigned value and map entries given out of key
// order.
inline CRecord MakeSampleRecord() {
  CRecord r;
  r.name = "\x83\x65\x83\x58\x83\x67 text";  // Shift_JIS bytes pass through unchanged
  r.position = {-5, 70000};
  // -2147483647 - 1 is the smallest int32_t; written as -2147483648 it would be a minus applied to
  // a literal too large for int.
  r.points = {{1, 2}, {3, 4}, {-1, -2147483647 - 1}};
  // The keys are listed out of order, and one of them is empty.
  r.counts = {{"b", 2}, {"a", 1}, {"", -3}};
  r.tags = {{"zeta", "z"}, {"alpha", ""}, {"mid", "m"}};
  r.flag = true;
  r.byte = 0xFE;
  r.big = 0xFFFFFFFFu;
  // Two separate allocations, one of them all zeros.
  r.shared = {std::make_shared<CPoint>(9, 8), std::make_shared<CPoint>(0, 0)};
  r.lists = {{3, {"x", "yy"}}, {-1, {}}};
  r.ranges = {{0, 10}, {10, 0xFFFFFFF0u}};
  return r;
}

}  // namespace kavelin::test
