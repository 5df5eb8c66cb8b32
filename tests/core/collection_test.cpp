/*
 * Exercises the keyed lists: TStringCollection for order, case-insensitive keys, variant lookup,
 * insert positions, automatic names and moves; TInterfaceCollection for the references its entries
 * hold; and TCollection for typed access through ICollection. Each test builds its own
 * collections, so the only state shared between tests is TCountedItem::alive, which starts and
 * ends its test at zero. Order checks flatten a collection with Items and compare the result
 * against plain vectors.
 */
#include "core/collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumessa {
namespace {

// Collects each entry's stored value in iteration order; the order checks depend on iteration
// following index order, which the Move test confirms through Get by index.
std::vector<std::string> Items(const TStringCollection& c) {
  std::vector<std::string> out;
  for (const auto& e : c) out.push_back(e.item);
  return out;
}

TEST(NameKeyTest, CrcOfUpperCasedBytes) {
  // Standard CRC-32 check value of "123456789".
  EXPECT_EQ(NameKey("123456789"), 0xCBF43926u);
  EXPECT_EQ(NameKey(""), 0u);
  // Folding happens before hashing, so name lookup ignores ASCII case; the next check shows the
  // fold goes to upper case, because "abc" hashes like "ABC".
  EXPECT_EQ(NameKey("abc"), NameKey("ABC"));
  EXPECT_EQ(NameKey("abc"), 0xA3830348u);  // the CRC-32 of "ABC"
  // Only a-z fold: the Latin-1 letters of UTF-8 text stay distinct.
  EXPECT_NE(NameKey("\xC3\xA9t\xC3\xA9"), NameKey("\xC3\x89T\xC3\x89"));
}

TEST(KeyedListTest, CaseInsensitiveLookupAndDuplicateRejection) {
  TStringCollection c;
  // Add takes the value, an automatic-name flag, an insert position (-1 appends) and a name, and
  // returns null when the entry is refused.
  ASSERT_NE(c.Add("one", false, -1, "Alpha"), nullptr);
  ASSERT_NE(c.Add("two", false, -1, "beta"), nullptr);
  // The duplicate test uses the folded key, so "ALPHA" collides with "Alpha"; the Count check
  // confirms nothing was appended.
  EXPECT_EQ(c.Add("dup", false, -1, "ALPHA"), nullptr);  // same key: rejected, unchanged
  EXPECT_EQ(c.Count(), 2);
  // A string variant is taken as a name and matched ignoring case; Get returns a pointer to the
  // stored value.
  EXPECT_EQ(*c.Get(TVariant("alpha")), "one");
  EXPECT_EQ(c.IndexOf("BETA"), 1);
  EXPECT_FALSE(c.Contains("gamma"));
  EXPECT_EQ(c.Get(TVariant("gamma")), nullptr);
}

TEST(KeyedListTest, VariantKeys) {
  TStringCollection c;
  c.Add("one", false, -1, "a");
  c.Add("two", false, -1, "b");
  // An integer variant is a zero-based position: 1 is the second entry, while 2 (equal to Count)
  // and -1 miss.
  EXPECT_EQ(*c.Get(TVariant(1)), "two");
  EXPECT_EQ(c.Get(TVariant(2)), nullptr);
  EXPECT_EQ(c.Get(TVariant(-1)), nullptr);
  EXPECT_EQ(c.Get(TVariant(1.0)), nullptr);  // a real is neither index nor name
  EXPECT_EQ(c.Get(TVariant(true)), nullptr);
  EXPECT_EQ(c.Get(TVariant()), nullptr);
  // Deleting by the name "A" in another case removes the first entry; an index past the end is
  // ignored.
  c.Delete(TVariant("A"));
  c.Delete(TVariant(5));  // absent: nothing happens
  EXPECT_EQ(Items(c), (std::vector<std::string>{"two"}));
}

TEST(KeyedListTest, InsertPositions) {
  TStringCollection c;
  c.Add("b", false, -1, "b");
  // Position 0 inserts before "b"; position 2 then equals Count and appends, while 4 exceeds Count
  // and -2 is neither -1 nor a valid index, so both are refused.
  c.Add("a", false, 0, "a");
  c.Add("c", false, 2, "c");
  EXPECT_EQ(c.Add("x", false, 4, "x"), nullptr);  // beyond Count: rejected
  EXPECT_EQ(c.Add("y", false, -2, "y"), nullptr);
  EXPECT_EQ(Items(c), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(KeyedListTest, AutoNames) {
  TStringCollection c;
  // NextAutoName both returns and records the next name: with no names it is "!", after "b" it is
  // "c", and after "Z" it first adds "!" and then steps that last character to the next one.
  EXPECT_EQ(c.NextAutoName(), "!");
  TStringCollection d;
  d.Add("x", false, -1, "a");
  d.Add("y", false, -1, "b");
  EXPECT_EQ(d.LastName(), "b");
  // With the flag set and no name given, the entry takes the next automatic name "c", which
  // becomes LastName and is found by "C".
  ASSERT_NE(d.Add("z", true), nullptr);
  EXPECT_EQ(d.LastName(), "c");
  EXPECT_EQ(*d.Get(TVariant("C")), "z");

  TStringCollection e;
  e.Add("x", false, -1, "Z");
  EXPECT_EQ(e.NextAutoName(), "Z!");
  EXPECT_EQ(e.NextAutoName(), "Z\"");

  // A smaller explicit name does not lower LastName; the comparison ignores case.
  TStringCollection f;
  f.Add("x", false, -1, "m");
  f.Add("y", false, -1, "B");
  f.Add("w", false, -1, "M");
  EXPECT_EQ(f.LastName(), "m");
}

TEST(KeyedListTest, Move) {
  TStringCollection c;
  for (const char* n : {"a", "b", "c", "d"}) c.Add(n, false, -1, n);
  // Move takes the entry out and reinserts it at the target index of the shortened list: a,b,c,d
  // loses "a" to give b,c,d, and index 2 gives b,c,a,d.
  EXPECT_TRUE(c.Move("a", TVariant(2)));
  EXPECT_EQ(Items(c), (std::vector<std::string>{"b", "c", "a", "d"}));
  // "b" sits at index 0 before the move, so "d" goes to the front.
  EXPECT_TRUE(c.Move("d", TVariant("b")));  // to the index of the entry named "b"
  EXPECT_EQ(Items(c), (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_FALSE(c.Move("d", TVariant(9)));  // rejected: the entry stays where it was
  EXPECT_EQ(Items(c), (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_FALSE(c.Move("nope", TVariant(0)));
  // With the rename flag the entry moves to index 0 and drops its name "c" for an automatic one,
  // so name lookup fails while its value stays reachable by index.
  EXPECT_TRUE(c.Move("c", TVariant(0), true));  // re-keyed under an automatic name
  EXPECT_FALSE(c.Contains("c"));
  EXPECT_EQ(*c.Get(TVariant(0)), "c");
}

// Counts live instances through a static so the tests can see exactly when a collection's release
// destroys an item.
class TCountedItem : public TAbstractObject {
 public:
  static inline int alive = 0;
  TCountedItem() { ++alive; }
  ~TCountedItem() override { --alive; }
};

TEST(InterfaceCollectionTest, HoldsOneReferencePerEntryAndReleasesOnClear) {
  {
    TInterfaceCollection c;
    Ref<TCountedItem> kept = MakeRef<TCountedItem>();
    c.Add(Ref<IInterface>(kept.get()), false, -1, "a");
    // One reference is the local Ref, the other the collection's entry.
    EXPECT_EQ(kept->RefCount(), 2);
    // A rejected add keeps no reference to the item.
    c.Add(Ref<IInterface>(kept.get()), false, -1, "A");
    EXPECT_EQ(kept->RefCount(), 2);
    // The temporary Ref dies at the end of the statement, so the collection's entry is this item's
    // only owner.
    c.Add(Ref<IInterface>(MakeRef<TCountedItem>().get()), false, -1, "b");
    EXPECT_EQ(TCountedItem::alive, 2);
    // Clear releases every entry: the second item is destroyed, and kept falls back to its local
    // reference.
    c.Clear();
    EXPECT_EQ(TCountedItem::alive, 1);
    EXPECT_EQ(kept->RefCount(), 1);
    // Left in place so the end of the scope shows that destroying the collection releases its
    // entries too.
    c.Add(Ref<IInterface>(MakeRef<TCountedItem>().get()), false, -1, "c");
  }
  EXPECT_EQ(TCountedItem::alive, 0);  // destroying the collection releases its entries
}

TEST(CollectionObjectTest, TypedAccessThroughTheCollectionInterface) {
  Ref<TCollection> coll = MakeRef<TCollection>();
  Ref<TNamedObject> named = MakeRef<TNamedObject>();
  named->SetName("first");
  // Items() exposes the underlying keyed list; the object is stored as a plain IInterface under
  // the name "first".
  coll->Items().Add(Ref<IInterface>(named.get()), false, -1, "first");
  Ref<ICollection> ic = coll;
  EXPECT_EQ(ic->Count(), 1);
  EXPECT_TRUE(ic->Contains("FIRST"));
  // GetAs looks the entry up by variant and queries it for the requested interface; an entry
  // lacking that interface yields an empty Ref instead of an error.
  Ref<INamedObject> got = coll->GetAs<INamedObject>(TVariant("first"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->GetName(), "first");
  EXPECT_FALSE(coll->GetAs<ICollection>(TVariant(0)));  // wrong interface: empty
  ic->Delete(TVariant(0));
  EXPECT_EQ(ic->Count(), 0);
}

}  // namespace
}  // namespace lumessa
