/*
 * Checks the resource catalogue through the shared fixture. Each resource is built from an XML
 * node, given a group and the fake owner, and then added. The tests read back the catalogue's
 * order and the audio calls that the owner logged. The RemoveGroup cases check which entries stay
 * and the order of the FreeSample calls. The other tests check case-blind name keys with index
 * lookup, what a resource writes when saved, and how the resource-file list loads and saves.
 */
#include "resources/resource_catalogue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "resource_test_support.h"
#include "resources/sound_resource.h"

namespace lumessa {
namespace {

using NameList = std::vector<std::string>;
using Calls = std::vector<std::string>;
using CatalogueTest = test::ResourceTest;

// ---------------------------------------------------------------------------------------------
// RemoveGroup

struct TRemoveCase {
  const char* name;
  const char* group;
  NameList remaining;
  Calls freed;  // in the order the resources were released
};
void PrintTo(const TRemoveCase& c, std::ostream* os) {
  *os << c.name;
}

// Worked case for "exact_group": a and d carry "Salon1", b carries "salon1" and c carries "Menu".
// Removing "Salon1" drops d (sample 4) and then a (sample 1), which leaves b and c.
const TRemoveCase kRemoveCases[] = {
    {"exact_group", "Salon1", {"b", "c"}, {"FreeSample 4", "FreeSample 1"}},
    // Group tags compare exactly: letter case counts.
    {"other_letter_case", "salon1", {"a", "c", "d"}, {"FreeSample 2"}},
    {"empty_means_all", "", {}, {"FreeSample 4", "FreeSample 3", "FreeSample 2", "FreeSample 1"}},
    {"unknown_group", "Salon2", {"a", "b", "c", "d"}, {}},
};

class RemoveGroupTest : public test::ResourceTest,
                        public testing::WithParamInterface<TRemoveCase> {};

TEST_P(RemoveGroupTest, ReleasesAndRemovesFromLastToFirst) {
  auto sound = [](const char* name) {
    return std::string("<r><content><resource type=\"SoundResource\" file=\"x.wav\" name=\"") +
           name + "\"/></content></r>";
  };
  LoadResources(sound("a"), "Salon1");
  LoadResources(sound("b"), "salon1");
  LoadResources(sound("c"), "Menu");
  LoadResources(sound("d"), "Salon1");
  // Holding a reference keeps "a" alive past its removal, so its state can still be queried after
  // release.
  Ref<IResource> a = Get("a");
  // The load calls are dropped here, so only the calls made by RemoveGroup are compared.
  owner_->calls.clear();
  owner_->catalogue->RemoveGroup(GetParam().group);
  EXPECT_EQ(Names(), GetParam().remaining);
  EXPECT_EQ(owner_->calls, GetParam().freed);
  // A released resource has no data and no owner: it cannot load again.
  bool removed = !owner_->catalogue->Contains("a");
  // A removed "a" answers sample 0; a kept one still has handle 1, the first that the fake owner
  // gave out.
  EXPECT_EQ(Query<ISoundResource>(a)->GetSample().id, removed ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Groups, RemoveGroupTest, testing::ValuesIn(kRemoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

TEST_F(CatalogueTest, NamesAreKeysIgnoringCase) {
  Ref<TResourceCollection> catalogue = owner_->catalogue;
  auto make = [](const char* name) {
    Ref<TAbstractObject> object = CreateNamedObject("ImageResource", name);
    return Query<IResource>(object);
  };
  EXPECT_TRUE(catalogue->Add(make("Logo")));
  // A name that differs only in letter case is a duplicate and is refused, as is a null resource.
  EXPECT_FALSE(catalogue->Add(make("LOGO")));
  EXPECT_FALSE(catalogue->Add(nullptr));
  EXPECT_TRUE(catalogue->Add(make("Back")));
  EXPECT_EQ(Names(), (NameList{"Logo", "Back"}));
  EXPECT_EQ(catalogue->Get(TVariant("logo"))->GetName(), "Logo");
  // An integer variant indexes entries in the order they were added; index 2 is past the end and
  // yields null.
  EXPECT_EQ(catalogue->Get(TVariant(1))->GetName(), "Back");
  EXPECT_FALSE(catalogue->Get(TVariant(2)));
}

// Saving writes "file" even when it is empty and writes maxplaybacks only for sounds.
// loadbydemand="yes" is written back only for "later", which was never used and so is still
// pending; "no" is not written.
TEST_F(CatalogueTest, ResourceSavesFileAlwaysAndLoadByDemandOnlyWhilePending) {
  LoadResources(R"(<r><content>
    <resource name="now" type="SoundResource" file="a.wav"/>
    <resource name="later" type="SoundResource" file="b.wav" loadbydemand="yes"/>
    <resource name="nofile" type="MusicResource" format="ogg" loadbydemand="no"/>
  </content></r>)");
  auto saved = [&](const char* name) {
    Ref<IHierStorage> out = Query<IHierStorage>(CreateStorage("resource"));
    SaveObject(Ref<IInterface>(Get(name)), out);
    return out->GetXml();
  };
  EXPECT_EQ(saved("now"), R"(<resource name="now" type="SoundResource" file="a.wav" )"
                          R"(maxplaybacks="1"/>)");
  EXPECT_EQ(saved("later"), R"(<resource name="later" type="SoundResource" file="b.wav" )"
                            R"(loadbydemand="yes" maxplaybacks="1"/>)");
  EXPECT_EQ(saved("nofile"),
            R"(<resource name="nofile" type="MusicResource" file="" format="ogg"/>)");
}

// ---------------------------------------------------------------------------------------------
// Resource files

TEST(ResourceFiles, LoadKeyedByNameWithAsynchAsTheDefault) {
  test::EnsureResourceClasses();
  // Six entries go in and five come out: "COMMON" collides with "common" ignoring case and is
  // dropped, the unknown "sometimes" falls back to asynch, and both unnamed entries are kept.
  Ref<IHierStorage> xml = LoadStorageFromText(R"(<resourcefiles>
      <resourcefile name="common" filename="data\res\common.xml" loadmode="synch"/>
      <resourcefile name="salon" filename="data\res\salon.xml"/>
      <resourcefile name="odd" filename="odd.xml" loadmode="sometimes"/>
      <resourcefile name="COMMON" filename="again.xml"/>
      <resourcefile filename="unnamed1.xml"/>
      <resourcefile filename="unnamed2.xml"/>
    </resourcefiles>)");
  Ref<TResourceFileCollection> files = NewObject<TResourceFileCollection>();
  files->Load(xml);
  struct TExpected {
    const char* file;
    int mode;
  } expected[] = {{"data\\res\\common.xml", lmSynch},
                  {"data\\res\\salon.xml", lmAsynch},
                  {"odd.xml", lmAsynch},
                  {"unnamed1.xml", lmAsynch},
                  {"unnamed2.xml", lmAsynch}};
  ASSERT_EQ(files->Count(), 5);
  for (int i = 0; i < 5; ++i) {
    Ref<IResourceFile> file = files->Get(TVariant(i));
    EXPECT_EQ(file->GetFileName(), expected[i].file);
    EXPECT_EQ(file->GetLoadMode(), expected[i].mode) << expected[i].file;
  }
  // Lookup by name ignores case here too.
  EXPECT_EQ(files->Get(TVariant("Common"))->GetFileName(), "data\\res\\common.xml");

  Ref<IHierStorage> out = Query<IHierStorage>(CreateStorage("resourcefiles"));
  files->Save(out);
  EXPECT_EQ(out->GetChild("resourcefile", 0)->GetXml(),
            R"(<resourcefile name="common" type="ResourceFile" filename="data\res\common.xml" )"
            R"(loadmode="synch"/>)");
  // The default asynch mode is left out on save, while the type is always written.
  EXPECT_EQ(out->GetChild("resourcefile", 1)->GetXml(),
            R"(<resourcefile name="salon" type="ResourceFile" filename="data\res\salon.xml"/>)");
}

}  // namespace
}  // namespace lumessa
