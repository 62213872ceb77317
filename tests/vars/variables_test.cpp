// Variable stores: lookups and writes, erase families, name prefixes, local scopes, change
// tracking and what a save slot or a prefixed file table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "vars/kavelin_variables.h"

namespace kavelin {
namespace {

// Collects the names that Values() returns into a sorted set, so tests compare whole contents
// regardless of insertion order.
std::set<std::string> Names(const CVariables& store) {
  std::set<std::string> names;
  for (const auto& entry : store.Values()) names.insert(entry.first);
  return names;
}

// Getters return zero or the empty string for an absent name and, unlike Compute, create nothing.
TEST(Variables, AbsentReadsAsZeroAndEmptyWithoutCreating) {
  CKavelinVariables store;
  EXPECT_EQ(store.GetInt("f.none"), 0);
  EXPECT_EQ(store.GetString("f.none"), "");
  EXPECT_EQ(store.Find("f.none"), nullptr);
  EXPECT_TRUE(store.Values().empty());
}

TEST(Variables, StringValuesConvertOnRead) {
  CKavelinVariables store;
  // GetInt reads a string's leading number: hex after 0x, decimal otherwise (010 is 10), stopping
  // at the first non-digit (12abc is 12). GetString returns the stored text unchanged.
  const std::pair<const char*, std::int32_t> cases[] = {{"0x10", 16}, {"010", 10}, {"007", 7}, {"12abc", 12}};
  for (const auto& [text, number] : cases) {
    store.SetString("f.a", text);
    EXPECT_EQ(store.GetInt("f.a"), number) << text;
    EXPECT_EQ(store.GetString("f.a"), text);
  }
  store.SetInt("f.b", -7);
  EXPECT_EQ(store.GetString("f.b"), "-7");
}

// The plain map and the engine store erase the same way for a non-empty name.
TEST(Variables, EraseRemovesOneNameOrAWholeFamily) {
  struct Case {
    const char* erase;
    std::set<std::string> left;
  };
  const std::vector<std::string> start = {"f.list",   "f.list.size", "f.list.0", "f.list.1",
                                          "f.listing", "f.list2.0",  "f.other", "g.list.0"};
  const Case cases[] = {
      // An existing name goes alone, its family stays.
      {"f.list", {"f.list.size", "f.list.0", "f.list.1", "f.listing", "f.list2.0", "f.other", "g.list.0"}},
      // A name without a variable takes name + "." + anything, nothing else.
      {"f.list.1x", {"f.list", "f.list.size", "f.list.0", "f.list.1", "f.listing", "f.list2.0", "f.other", "g.list.0"}},
      {"f", {"g.list.0"}},
      {"f.list.size", {"f.list", "f.list.0", "f.list.1", "f.listing", "f.list2.0", "f.other", "g.list.0"}},
  };
  // Each case starts both stores from the same eight names. Family matching needs the dot after
  // the name, so f.listing and f.list2.0 never belong to f.list, and g.list.0 never belongs to f.
  for (const auto& c : cases) {
    CVariables plain;
    CKavelinVariables store;
    for (const auto& name : start) {
      plain.SetInt(name, 1);
      store.SetInt(name, 1);
    }
    plain.Erase(c.erase);
    store.Erase(c.erase);
    EXPECT_EQ(Names(plain), c.left) << c.erase;
    EXPECT_EQ(Names(store), c.left) << c.erase;
  }
  // Without a plain f.list, erasing it removes the array but not f.listing.
  CKavelinVariables store;
  for (const char* name : {"f.list.size", "f.list.0", "f.list.1", "f.listing"}) store.SetInt(name, 1);
  // With f.list itself absent, the call erases by family: f.list.size, f.list.0 and f.list.1 go,
  // and f.listing stays.
  store.Erase("f.list");
  EXPECT_EQ(Names(store), std::set<std::string>{"f.listing"});
}

// The empty name clears the plain map entirely. The engine store keeps only names starting with
// "s."; sx lacks the dot and goes with the rest.
TEST(Variables, ErasingTheEmptyNameKeepsOnlySystemVariables) {
  CVariables plain;
  CKavelinVariables store;
  for (const char* name : {"s.a", "g.a", "t.a", "a", "sx"}) {
    plain.SetInt(name, 1);
    store.SetInt(name, 1);
  }
  plain.Erase("");
  store.Erase("");
  EXPECT_TRUE(plain.Values().empty());
  EXPECT_EQ(Names(store), std::set<std::string>{"s.a"});
}

TEST(Variables, ClearGameVariablesKeepsGlobalAndSystem) {
  CKavelinVariables store;
  // Only names starting with "s." or "g." survive. gx and a bare "s" lack the dot and are cleared
  // like t., f. and plain names.
  for (const char* name : {"s.a", "g.a", "t.a", "a", "f.a", "gx", "s"}) store.SetInt(name, 1);
  store.ClearGameVariables();
  EXPECT_EQ(Names(store), (std::set<std::string>{"s.a", "g.a"}));
}

TEST(Variables, GlobalChangeFlagFollowsRealChanges) {
  // The flag is cleared before every step, so changed states whether that step alone set it.
  struct Step {
    const char* what;
    void (*run)(CKavelinVariables&);
    bool changed;
  };
  // The flag rises only when a g. variable gains, loses or changes a value. Writing "5" over the
  // int 5 counts as equal, and f., s. and ga (no dot) never touch it. The family step creates
  // g.arr.0 and clears the flag itself so only the erase is measured. Erasing the empty name sets
  // it only while a g. name remains.
  const Step steps[] = {
      {"new g. int", [](CKavelinVariables& s) { s.SetInt("g.a", 5); }, true},
      {"same int", [](CKavelinVariables& s) { s.SetInt("g.a", 5); }, false},
      {"same value as string", [](CKavelinVariables& s) { s.SetString("g.a", "5"); }, false},
      {"other int", [](CKavelinVariables& s) { s.SetInt("g.a", 6); }, true},
      {"new g. string", [](CKavelinVariables& s) { s.SetString("g.b", "x"); }, true},
      {"same string", [](CKavelinVariables& s) { s.SetString("g.b", "x"); }, false},
      {"other names", [](CKavelinVariables& s) { s.SetInt("f.a", 1), s.SetString("s.a", "1"), s.SetInt("ga", 1); }, false},
      {"erase a missing g. name", [](CKavelinVariables& s) { s.Erase("g.none"); }, false},
      {"erase a g. name", [](CKavelinVariables& s) { s.Erase("g.b"); }, true},
      {"erase a g. family", [](CKavelinVariables& s) { s.SetInt("g.arr.0", 1), s.ClearGlobalDataChanged(), s.Erase("g.arr"); }, true},
      {"erase the empty name", [](CKavelinVariables& s) { s.Erase(""); }, true},
      {"erase the empty name with no g.", [](CKavelinVariables& s) { s.Erase(""); }, false},
  };
  CKavelinVariables store;
  for (const auto& step : steps) {
    store.ClearGlobalDataChanged();
    step.run(store);
    EXPECT_EQ(store.GlobalDataChanged(), step.changed) << step.what;
  }
}

// Equality is numeric when the stored string is numeric, and an equal int write leaves the string
// in place: "5" stays a string and "007" stays "007". "abc" is not numeric, so the int 0 replaces
// it. A string written over an equal int is kept as given, so f.d reads back as 010.
TEST(Variables, WritingAnEqualValueKeepsTheStoredForm) {
  CKavelinVariables store;
  store.SetString("f.a", "5");
  store.SetInt("f.a", 5);
  EXPECT_TRUE(store.Find("f.a")->IsString());
  store.SetString("f.b", "007");
  store.SetInt("f.b", 7);  // "007" is numeric and reads as 7: equal
  EXPECT_EQ(store.GetString("f.b"), "007");
  store.SetString("f.c", "abc");
  store.SetInt("f.c", 0);  // not numeric: a different value
  EXPECT_FALSE(store.Find("f.c")->IsString());
  store.SetInt("f.d", 10);
  store.SetString("f.d", "010");
  EXPECT_EQ(store.GetString("f.d"), "010");
}

// Reads look in the top local scope, then the globals. Writes always go to the globals, so
// "written" shows only once no scope shadows "text". An empty pushed scope hides the outer one
// entirely.
TEST(Variables, LocalScopesShadowOnlyFromTheTop) {
  CKavelinVariables store;
  store.SetString("text", "global");
  EXPECT_EQ(store.TopLocalScope(), nullptr);

  store.PushLocalScope().SetString("text", "abc");
  EXPECT_EQ(store.GetString("text"), "abc");
  store.SetString("text", "written");  // writes always reach the global variables
  EXPECT_EQ(store.GetString("text"), "abc");

  store.PushLocalScope();  // a call: empty scope, the outer macro's attributes are invisible
  EXPECT_EQ(store.GetString("text"), "written");
  EXPECT_EQ(store.LocalScopeCount(), 2u);

  store.PopLocalScope();
  EXPECT_EQ(store.GetString("text"), "abc");
  store.PopLocalScope();
  EXPECT_EQ(store.GetString("text"), "written");
  store.PopLocalScope();  // nothing left: harmless
  EXPECT_EQ(store.LocalScopeCount(), 0u);
}

// Writes the whole store as object 1 of a fresh serializer and returns its bytes.
std::vector<std::uint8_t> Serialized(const CKavelinVariables& store) {
  CSerializer out;
  out.Write(1, store);
  return out.Finish();
}

void Deserialize(std::vector<std::uint8_t> bytes, CKavelinVariables& store) {
  CSerializer in(std::move(bytes), false);
  in.Read(1, store);
}

// The slot carries game variables and the scope stack, not s., g. or t. names. Loading clears the
// target's t., f., plain names and scopes but keeps its own s.b and g.b. Values come back as
// strings, embedded NUL and 0xFF bytes survive, and the change flag stays clear.
TEST(Variables, SlotRoundTripKeepsGameVariablesAsStringsAndScopes) {
  CKavelinVariables store;
  store.AddQuote('\'');
  for (const char* name : {"s.a", "g.a", "t.a"}) store.SetInt(name, 1);
  store.SetInt("f.n", 12);
  store.SetString("name", "x");
  store.SetString("f.bin", std::string("a\0\xFF", 3));
  store.PushLocalScope().SetString("text", "abc");
  store.PushLocalScope().SetInt("inner", 5);

  CKavelinVariables loaded;
  loaded.AddQuote('\'');
  for (const char* name : {"s.b", "g.b", "t.b", "f.stale"}) loaded.SetInt(name, 2);
  loaded.PushLocalScope().SetString("stale", "1");
  loaded.ClearGlobalDataChanged();
  Deserialize(Serialized(store), loaded);

  EXPECT_EQ(Names(loaded), (std::set<std::string>{"s.b", "g.b", "f.n", "name", "f.bin"}));
  EXPECT_TRUE(loaded.Find("f.n")->IsString());  // every restored value is a string
  EXPECT_EQ(loaded.GetInt("f.n"), 12);
  EXPECT_EQ(loaded.GetString("f.bin"), std::string("a\0\xFF", 3));
  EXPECT_FALSE(loaded.GlobalDataChanged());
  EXPECT_EQ(loaded.Quotes(), "'");
  ASSERT_EQ(loaded.LocalScopeCount(), 2u);
  EXPECT_EQ(loaded.GetString("inner"), "5");
  EXPECT_EQ(loaded.GetString("stale"), "");
  loaded.PopLocalScope();
  EXPECT_EQ(loaded.GetString("text"), "abc");
  EXPECT_EQ(loaded.Compute("inner"), "0");  // no longer visible: read from the globals, created there

  // Equal stores give equal bytes (sorted tables).
  EXPECT_EQ(Serialized(store), Serialized(store));
}

// Table entries naming s., g. or t. variables are skipped on load, so s.bgmvol keeps 500 and only
// f.ok arrives.
TEST(Variables, DamagedSlotsCannotPlantGlobalNamesOrExhaustMemory) {
  // A hand-written slot whose table names global, system and temporary variables.
  CSerializer out;
  out.BeginObject(1);
  out.Write(2, CKavelinVariables::Table{{"g.cheat", "1"}, {"s.bgmvol", "0"}, {"t.x", "1"}, {"f.ok", "1"}});
  out.EndObject();
  CKavelinVariables store;
  store.SetInt("s.bgmvol", 500);
  Deserialize(out.Finish(), store);
  EXPECT_EQ(Names(store), (std::set<std::string>{"s.bgmvol", "f.ok"}));
  EXPECT_EQ(store.GetInt("s.bgmvol"), 500);

  // Huge counts for the table and the scope stack end the read without allocating for them.
  CSerializer forged;
  forged.BeginObject(1);
  forged.Write(2, std::uint32_t{0xFFFFFFFF});
  forged.Write(3, std::uint32_t{0xFFFFFFFF});
  forged.EndObject();
  CKavelinVariables target;
  target.SetInt("f.old", 1);
  CSerializer in(forged.Finish(), false);
  in.Read(1, target);
  EXPECT_TRUE(in.HadError());
  EXPECT_TRUE(target.Values().empty());  // cleared as for any load
  EXPECT_EQ(target.LocalScopeCount(), 0u);
}

// PrefixedTable returns name/text pairs sorted by name for one prefix, and the empty prefix takes
// all four. ReadPrefixed restores a written table as strings without raising the global change
// flag: g.b 9 becomes "2", and f.a, never written, stays absent.
TEST(Variables, PrefixedTablesRoundTripWithoutMarkingChanges) {
  CKavelinVariables store;
  store.SetInt("g.b", 2);
  store.SetString("g.a", "x");
  store.SetInt("s.v", 3);
  store.SetInt("f.a", 4);
  const auto globals = store.PrefixedTable("g.");
  EXPECT_EQ(globals, (CKavelinVariables::Table{{"g.a", "x"}, {"g.b", "2"}}));
  EXPECT_EQ(store.PrefixedTable("s."), (CKavelinVariables::Table{{"s.v", "3"}}));

  EXPECT_EQ(store.PrefixedTable("").size(), 4u);

  CSerializer out;
  store.WritePrefixed(out, 2, "g.");
  store.WritePrefixed(out, 1, "s.");
  CKavelinVariables loaded;
  loaded.SetInt("g.b", 9);
  loaded.ClearGlobalDataChanged();
  CSerializer in(out.Finish(), false);
  loaded.ReadPrefixed(in, 2);
  loaded.ReadPrefixed(in, 1);
  EXPECT_FALSE(in.HadError());
  EXPECT_FALSE(loaded.GlobalDataChanged());
  EXPECT_TRUE(loaded.Find("g.b")->IsString());
  EXPECT_EQ(loaded.GetInt("g.b"), 2);
  EXPECT_EQ(loaded.PrefixedTable("g."), globals);
  EXPECT_EQ(loaded.GetInt("s.v"), 3);
  EXPECT_EQ(loaded.Find("f.a"), nullptr);
}

}  // namespace
}  // namespace kavelin
