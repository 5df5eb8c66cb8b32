// The shop between levels, on a small salon: what is offered at which price, what is refused,
// the recommendation, the bottles, the purchase written to the player's store (and built by the
// next level), and the screen that closes when nothing can be bought.
#include "salon/shop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/languages.h"
#include "shell/profiles.h"
#include "simulation_fixture.h"

namespace lumessa::test {
namespace {

// Each pool picture is a group holding a 60 x 40 "body" rect. Bottle pictures also get the two
// groups that bought bottles are placed into, as the one-client group shows in the shelf test.
std::string PoolPicture(const std::string& name, bool bottles = false) {
  return "<widgetfactory name=\"" + name +
         "\"><widgetstring><widget type=\"group_widget\" visible=\"yes\"><widgets><widget "
         "type=\"rect_widget\" name=\"body\" visible=\"yes\" width=\"60\" height=\"40\"/>" +
         (bottles ? "<widget type=\"group_widget\" name=\"bottles_one_client\" visible=\"yes\"/>"
                    "<widget type=\"group_widget\" name=\"bottles_all_clients\" visible=\"yes\"/>"
                  : "") +
         "</widgets></widget></widgetstring></widgetfactory>";
}

// The item is named by the level number and holds its cost, plus any extra params such as
// "recommend".
std::string PriceItem(const char* level, int cost, const std::string& extra = {}) {
  return std::string("<item name=\"") + level + "\">" + Param("cost", std::to_string(cost)) +
         extra + "</item>";
}

// The salon of the simulation tests with a second station type the player may lack ("nails",
// with its helper) and a minibar; the shop screen "GS_Shop" over a recording screen "M".
std::string ShopGame(const std::string& prices) {
  // Starts from the same salon as the level screen tests and splices in the extra items, types,
  // factories and screens as text.
  std::string game = SalonGame(LadyType(), TwoServices());
  // A nails entry goes at the end of the group just before "workers". Another goes at the end of
  // the last location group, followed by a new "tools" group holding the bottles shelf.
  game.replace(game.find("</group><group name=\"workers\">"), 0,
               StoreItem("nails", "1", 600, 300, 2));
  game.replace(game.find("</group></locations>"), 0,
               StoreItem("nails", "1", 620, 200, 1) + "</group><group name=\"tools\">" +
                   StoreItem("bottles", "1", 100, 400, 3));
  // The hair station's second level is told apart by a mark of its own.
  const std::string hair2 = StationFactory("station_hair2", 1);
  // The level 2 hair factory is found by its exact text and replaced by a copy with a
  // "level2_mark" rect; 9 is the length of "<widgets>".
  std::string marked = hair2;
  marked.replace(marked.find("<widgets>") + 9, 0,
                 "<widget type=\"rect_widget\" name=\"level2_mark\"/>");
  game.replace(game.find(hair2), hair2.size(), marked);
  // The offset 38 is the length of `<station_type name="hair"><properties>`. The hair z of 30 is
  // what the depth check adds to its location's 260.
  game.replace(game.find("<station_type name=\"hair\"><properties>") + 38, 0, Param("z", "30"));
  // Nails gets a station type with no keys. Bottles holds 0, 3 and 5 bottles at upgrade levels 0,
  // 1 and 2.
  game.replace(game.find("</station_types>"), 0,
               "<station_type name=\"nails\"/><station_type name=\"bottles\"><properties>" +
                   Param("max_bottles0", "0") + Param("max_bottles1", "3") +
                   Param("max_bottles2", "5") + "</properties></station_type>");
  // The bottle factories name each placed widget "one" or "all" plus %name%, each 8 x 8.
  game.replace(game.find("</salon_def>"), 0,
               StationFactory("station_nails1", 1) + StationFactory("station_nails2", 1) +
                   R"(<widgetfactory name="tool_bottle_one_client"><widgetstring><widget
        type="rect_widget" name="one%name%" visible="yes" width="8" height="8"/></widgetstring>
      </widgetfactory><widgetfactory name="tool_bottle_all_clients"><widgetstring><widget
        type="rect_widget" name="all%name%" visible="yes" width="8" height="8"/></widgetstring>
      </widgetfactory>)");
  // Pool picture names follow group_type_level. Hair has pictures for levels 1 to 3, and nails for
  // levels 1 and 2.
  std::string pictures;
  for (const char* name : {"station_types_wait_1", "station_types_cash_1", "station_types_hair_1",
                           "station_types_hair_2", "station_types_hair_3", "station_types_nails_1",
                           "station_types_nails_2", "workers_main_1", "workers_nails_1"})
    pictures += PoolPicture(name);
  // Only the tool pictures carry the bottle groups.
  for (const char* name : {"tools_bottles_0", "tools_bottles_1", "tools_bottles_2"})
    pictures += PoolPicture(name, true);
  // GS_QueryBottlesShop is a recording screen standing for the question Done asks. The shop board
  // gets the price list, two spots for one-client bottles and the ShopItem pool. The upgrade
  // dialog, the bottles dialog and the Done and bottles buttons sit beside the board.
  const std::string screens = R"(
    <gamescreen type="test_recording_screen" name="M"><window/></gamescreen>
    <gamescreen type="test_recording_screen" name="GS_QueryBottlesShop"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenShop" name="GS_Shop"><window width="800" height="600">
     <widgets>
      <widget type="GameBoardControlShop" name="gameboard" visible="yes" width="800"
              height="600" mousestop="yes">
       <widgetfactories>
        <widgetfactory name="shop_item"><widgetstring><widget type="shop_item" name="%name%"
          visible="yes" anchor_left="%anchor_left%" anchor_top="%anchor_top%"
          z="%z%"/></widgetstring></widgetfactory>
        <widgetfactory name="cost_text"><widgetstring><widget type="text_widget"
          name="cost_text" visible="yes" anchor_top="-12" text="%cost%"/></widgetstring>
        </widgetfactory>
       </widgetfactories>
       <shop_items>)" + prices +
                              R"(</shop_items>
       <spots><spot name="bottle_one1" posx="5" posy="6" z="3"/>
        <spot name="bottle_one2" posx="15" posy="6" z="2"/></spots>
       <animation_pools>
        <animation_pool name="ShopItem"><properties>)" +
                              Param("groupname", "yes") + Param("item_type_name", "yes") +
                              Param("upgrade_level", "yes") + "</properties>" + pictures +
                              R"(</animation_pool>
       </animation_pools>
      </widget>
      <widget type="text_widget" name="text_recommend" visible="no" width="40" height="10"/>
      <widget type="group_widget" name="DescriptionWindow" visible="no"><widgets>
        <widget type="rect_widget" name="frame" visible="yes" width="200" height="100"/>
        <widget type="text_widget" name="TitleText" visible="yes"/>
        <widget type="text_widget" name="DescriptionText" visible="yes"/>
        <widget type="text_widget" name="CostText" visible="yes"/>
      </widgets></widget>
      <widget type="lumessa_control_upgrade" name="lumessa_upgrade_control" visible="no"
              width="300" height="200"><widgets>
        <widget type="text_widget" name="TitleText" visible="yes"/>
        <widget type="text_widget" name="DescriptionText" visible="yes"/>
        <widget type="text_widget" name="CostText" visible="yes"/>
        <widget type="group_widget" name="buttons1" visible="yes"/>
        <widget type="group_widget" name="buttons2" visible="yes"/>
        <widget type="group_widget" name="InsufficientMoney" visible="yes"/>
      </widgets></widget>
      <widget type="lumessa_control_bottle_shop" name="lumessa_bottles_control" visible="no"
              width="300" height="400" bottle_place_height="50"><widgets>
        <widget type="group_widget" name="bottles" visible="yes"
                extraparams="\group_height=300"/>
        <widget type="text_widget" name="text_bottle1" visible="yes"/>
        <widget type="text_widget" name="text_bottle2" visible="yes"/>
        <widget type="ButtonControl" name="button_bottle1plus" visible="yes"/>
        <widget type="ButtonControl" name="button_bottle2plus" visible="yes"/>
        <widget type="ButtonControl" name="button_bottle1minus" visible="yes"/>
        <widget type="ButtonControl" name="button_bottle2minus" visible="yes"/>
        <widget type="ButtonControl" name="button_insufficient_money1" visible="yes"/>
        <widget type="ButtonControl" name="button_insufficient_money2" visible="yes"/>
       </widgets><widgetfactories>
        <widgetfactory name="bottle_place"><widgetstring><widget type="group_widget"
          name="%name%" visible="yes"/></widgetstring></widgetfactory>
      </widgetfactories></widget>
      <widget type="ButtonControl" name="button_bottles" visible="yes"/>
      <widget type="ButtonControl" name="button_done" visible="yes"/>
      <widget type="group_widget" name="scenario_group" visible="yes" z="1000"/>
     </widgets></window></gamescreen>)";
  // The same offsets as in the level screen file: after "<gamescreens>", and the 17 characters of
  // the game's opening.
  game.replace(game.find("<gamescreens>") + 13, 0, screens);
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

// Hair: 300 to the second level, 700 to the third; bottles: the shelf 250, one-client 40,
// all-clients 90.
std::string Prices(int hairRecommend = 5, int shelfRecommend = 5) {
  // A price item named by an owned level holds the cost of the next level: hair "1" costs 300 to
  // reach level 2. Bottles "0" is the shelf itself, and each recommend value is set by the
  // arguments.
  return "<group name=\"station_types\"><item_type name=\"hair\">" +
         PriceItem("1", 300, Param("recommend", std::to_string(hairRecommend))) +
         PriceItem("2", 700) + "</item_type><item_type name=\"nails\">" + PriceItem("1", 200) +
         "</item_type></group><group name=\"tools\"><item_type name=\"bottles\">" +
         PriceItem("0", 250, Param("recommend", std::to_string(shelfRecommend))) +
         PriceItem("1", 600) + "</item_type><item_type name=\"bottles_one_client\">" +
         PriceItem("0", 40) + "</item_type><item_type name=\"bottles_all_clients\">" +
         PriceItem("0", 90) + "</item_type></group>";
}

// Describes what the player's store holds before the shop opens. A bottles value of 0 leaves out
// the whole "tools" group.
struct TOwned {
  int hair = 1;
  int nails = -1;  // -1: not in the store at all
  int bottles = 0;
};

std::string PlayerStore(const TOwned& owned) {
  auto item = [](const char* type, const char* name, int level) {
    return std::string("<item_type name=\"") + type + "\"><item name=\"" + name + "\">" +
           Param("upgrade_level", std::to_string(level)) + "</item></item_type>";
  };
  // Wait and cash stations at level 1 and the main worker "0" are always present. Hair is stored
  // at the level asked for.
  std::string store = "<user_storage><group name=\"station_types\">" + item("wait", "1", 1) +
                      item("cash", "1", 1) + item("hair", "1", owned.hair);
  // Nails at level 0 is still stored, unlike -1, and its helper worker comes with it.
  if (owned.nails >= 0) store += item("nails", "1", owned.nails);
  store += "</group><group name=\"workers\">" + item("main", "0", 1);
  if (owned.nails >= 0) store += item("nails", "1", 1);
  store += "</group>";
  if (owned.bottles > 0)
    store += "<group name=\"tools\">" + item("bottles", "1", owned.bottles) + "</group>";
  return store + "</user_storage>";
}

class ShopTest : public SimulationFixture {
 protected:
  // Level 1's file is written before each test, because the purchase test starts a level from the
  // bought store.
  void SetUp() override {
    SimulationFixture::SetUp();
    WriteFile(folder_ / "data" / "levels" / "1.xml", LevelFile(Appearance(0, 0, 0)));
  }
  void TearDown() override {
    SimulationFixture::TearDown();
    // The title macro set by the refusing test is cleared so that it does not carry over into
    // later tests.
    SetMacro("title_station_types_hair", "");
  }
  // Loads the game with the price list, gives "Ann" the store, money and bottles, and opens
  // the shop on level 1.
  void Open(const TOwned& owned, int money, int oneBottles = 0, int allBottles = 0,
            const std::string& prices = Prices()) {
    // The profile values are set before GS_Shop is shown, since the board reads money, bottles and
    // the store as it opens.
    game_ = LoadGame(ShopGame(prices));
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    profile_ = profiles->GetCurrent();
    profile_->SetStoreText(PlayerStore(owned));
    Set("money", money);
    Set("bottles_one_client", oneBottles);
    Set("bottles_all_clients", allBottles);
    Set("Level", 1);
    // The profile gets "showing_shoping_time" set to "yes" before the shop opens.
    profile_->GetParams()->SetValue("showing_shoping_time", TVariant("yes"));
    // "M" is shown first, so a closing shop reports to it and leaves "child:GS_Shop" in its calls.
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    main_ = Query<TRecordingScreen>(game_->GetScreens()->Get("M"));
    ASSERT_TRUE(game_->ShowScreen("GS_Shop", {}));
    shop_ = Query<TLumessaGameScreenShop>(game_->GetScreens()->Get("GS_Shop"));
    ASSERT_TRUE(shop_);
    board_ = shop_->GetBoard();
    ASSERT_TRUE(board_);
    Step();
  }
  void Step(int dt = 10) {
    game_->Update(dt);
    game_->PrepareFrame();
  }
  void Set(const char* key, int value) {
    profile_->GetParams()->SetValue(key, TVariant(int64_t(value)));
  }
  int ProfileInt(const char* key) const {
    // A missing key reads as -1.
    return ClampToInt(profile_->GetParams()->GetValue(key).ToInt(-1));
  }
  // The owned level the profile's store holds; -1 when it has no such item.
  int StoredLevel(const char* group, const char* type, const char* item) const {
    // The store text is parsed into a fresh storage on each call, so the level returned is
    // whatever the shop last wrote to the profile. Text that does not parse leaves it empty, which
    // gives -1.
    Ref<TGroupsStorage> store = NewObject<TGroupsStorage>();
    if (Ref<IHierStorage> root = LoadStorageFromText(profile_->GetStoreText())) store->Load(root);
    Ref<IItemCollection> found = store->GetItem(group, type, item);
    return found ? ClampToInt(found->GetValue("upgrade_level").ToInt(-1)) : -1;
  }
  std::vector<std::string> Upgradable() const {
    std::vector<std::string> names;
    // The names join group, type and item, as in "station_typeshair1".
    for (const auto& item : board_->Upgradable()) names.push_back(item->GetName());
    return names;
  }
  bool ShopClosed() const {
    // Closing the shop, whether at once or through Done, appears in "M"'s recorded calls.
    for (const std::string& call : main_->calls)
      if (call == "child:GS_Shop") return true;
    return false;
  }
  // Hovers the item with the mouse and clicks it.
  void Click(const Ref<TShopItemWidget>& item) {
    ASSERT_TRUE(item);
    // The point 10, 10 past the item's anchor lies inside its 60 x 40 picture. One frame lets the
    // board work out the hover before the press.
    engine_->cursor = {RoundCoord(item->GetAnchorLeft()) + 10,
                       RoundCoord(item->GetAnchorTop()) + 10};
    Step();
    ASSERT_EQ(board_->GetHovered(), item);
    // The press goes to the board at the cursor position, the way a real click arrives.
    board_->OnMouseDown(engine_->cursor, 0, 0);
  }
  Ref<IWidget> Window(const char* path) const { return shop_->FindWidget(path); }

  Ref<IUserProfile> profile_;
  Ref<TRecordingScreen> main_;
  Ref<TLumessaGameScreenShop> shop_;
  Ref<TGameBoardControlShop> board_;
};

TEST_F(ShopTest, ItemsShowTheOwnedLevelCappedAtTheSalonsAndCostTheNextOne) {
  struct Case {
    int owned;
    int shown;
    int cost;
  } const cases[] = {
      {1, 1, 300},  // the next level's price
      {2, 2, 700},
      {3, 3, 0},  // the salon's top level: nothing more to buy
      {5, 3, 0},  // owned above the salon's maximum: shown at it, not upgradable
  };
  // The cost is the price item of the owned level. Owned 3 has no item "3" and costs 0. Owned 5 is
  // shown at 3, the most the salon offers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned);
    // Only the hair level varies. Nails stays out of the store and there are no bottles.
    Open({.hair = c.owned}, 1000);
    Ref<TShopItemWidget> hair = board_->FindItem("station_types", "hair", "1");
    ASSERT_TRUE(hair);
    EXPECT_EQ(hair->GetUpgradeLevel(), c.shown);
    EXPECT_EQ(hair->GetMaxUpgradeLevel(), 3);
    EXPECT_EQ(hair->GetCost(), c.cost);
    const std::vector<std::string> upgradable = Upgradable();
    EXPECT_EQ(
        std::find(upgradable.begin(), upgradable.end(), "station_typeshair1") != upgradable.end(),
        c.cost > 0);
    // Its picture is the pool's of the shown level.
    ASSERT_TRUE(hair->GetPicture());
    EXPECT_EQ(hair->GetPicture()->GetName(), "station_types_hair_" + std::to_string(c.shown));
    // Depth: the location's top plus its station type's; a worker's type has none: 110.
    EXPECT_EQ(hair->GetZ(), 260 + 30);
    EXPECT_EQ(board_->FindItem("workers", "main", "0")->GetZ(), 300 + 110);
    // The fixture is rebuilt so each case loads its own game and profile.
    TearDown();
    SetUp();
  }
}

TEST_F(ShopTest, StationTypesNotOwnedHaveNoItemsAndTheirHelpersHideButTheHeroineShows) {
  struct Case {
    int nails;
    bool shown;
  } const cases[] = {{-1, false}, {0, false}, {1, true}};
  // Nails left out of the store (-1) and nails stored at level 0 both give no station item and no
  // helper. Level 1 shows both, and the main worker shows every time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nails);
    Open({.nails = c.nails}, 1000);
    EXPECT_EQ(bool(board_->FindItem("station_types", "nails", "1")), c.shown);
    EXPECT_EQ(bool(board_->FindItem("workers", "nails", "1")), c.shown);
    EXPECT_TRUE(board_->FindItem("workers", "main", "0"));
    EXPECT_TRUE(board_->FindItem("station_types", "hair", "1"));
    TearDown();
    SetUp();
  }
}

TEST_F(ShopTest, TheLowestRecommendationWinsAndTheFirstBuiltOnATie) {
  struct Case {
    int hair;
    int shelf;
    const char* recommended;
  } const cases[] = {
      {5, 5, "station_typeshair1"},  // a tie: the hair station is built before the tools
      {6, 5, "toolsbottles1"},
      {5, 6, "station_typeshair1"},
      {INT32_MAX, INT32_MAX, ""},  // no item recommends anything
  };
  // The lower recommend value wins, and a tie goes to the hair station, built before the tools.
  // INT32_MAX on both sides leaves nothing recommended, as the empty name shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recommended);
    Open({}, 1000, 0, 0, Prices(c.hair, c.shelf));
    const Ref<TShopItemWidget>& best = board_->GetRecommended();
    // A null recommendation compares as the empty name.
    EXPECT_EQ(best ? best->GetName() : std::string(), c.recommended);
    Ref<IWidget> label = Window("text_recommend");
    EXPECT_EQ(label->GetVisible(), bool(best));
    // The label is centred on the item: (60 - 40) / 2 = 10 past the item's left edge.
    if (best) {
      // Centred on the item (60 x 40 picture; the 40 x 10 label).
      EXPECT_EQ(RoundCoord(label->GetAnchorLeft()), RoundCoord(best->GetBounds().left) + 10);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ShopTest, TooLittleMoneyOpensTheRefusingDialogAndBuysNothing) {
  // 299 is one short of the 300 for hair level 2 and more than the shelf's 250.
  Open({}, 299);
  Ref<TShopItemWidget> hair = board_->FindItem("station_types", "hair", "1");
  // State 1 marks the item as unaffordable here; the affordable hair in the purchase test has
  // state 0.
  EXPECT_EQ(hair->GetState(), 1);
  SetMacro("title_station_types_hair", "Hair station");
  Click(hair);
  Ref<IWidget> dialog = Window("lumessa_upgrade_control");
  EXPECT_TRUE(dialog->GetVisible());
  EXPECT_EQ(board_->GetMode(), kShopUpgradeDialog);
  EXPECT_EQ(dialog->FindWidget("TitleText")->GetProperty("text_utf8").ToString(), "Hair station");
  EXPECT_EQ(dialog->FindWidget("CostText")->GetProperty("text_utf8").ToString(), "300");
  // The dialog shows the second set of buttons and the insufficient-money mark, and Done is
  // disabled while the dialog is open.
  EXPECT_FALSE(dialog->FindWidget("buttons1")->GetVisible());
  EXPECT_TRUE(dialog->FindWidget("buttons2")->GetVisible());
  EXPECT_TRUE(dialog->FindWidget("InsufficientMoney")->GetVisible());
  EXPECT_FALSE(Window("button_done")->GetEnabled());
  // Even asked to buy, the board refuses.
  board_->CloseUpgradeDialog(true);
  EXPECT_EQ(board_->GetMode(), kShopBrowsing);
  EXPECT_TRUE(Window("button_done")->GetEnabled());
  EXPECT_EQ(StoredLevel("station_types", "hair", "1"), 1);
  EXPECT_EQ(board_->GetMoney(), 299);
  EXPECT_EQ(ProfileInt("money"), 299);
}

TEST_F(ShopTest, APurchaseRaisesTheStoredLevelAndTheNextLevelBuildsThatStation) {
  Open({}, 1000);
  Ref<TShopItemWidget> hair = board_->FindItem("station_types", "hair", "1");
  EXPECT_EQ(hair->GetState(), 0);
  Click(hair);
  EXPECT_FALSE(Window("lumessa_upgrade_control")->FindWidget("InsufficientMoney")->GetVisible());
  // Hovering showed the next level's picture; the click let go of it.
  EXPECT_FALSE(hair->GetMouseOver());
  // Buying writes level 2 to the store and takes 300 from 1000, on the board and in the profile
  // alike.
  board_->CloseUpgradeDialog(true);
  EXPECT_EQ(StoredLevel("station_types", "hair", "1"), 2);
  EXPECT_EQ(board_->GetMoney(), 700);
  EXPECT_EQ(ProfileInt("money"), 700);
  // The item is rebuilt as a new widget at level 2, now priced at the 700 of item "2".
  Ref<TShopItemWidget> renewed = board_->FindItem("station_types", "hair", "1");
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed, hair);
  EXPECT_EQ(renewed->GetUpgradeLevel(), 2);
  EXPECT_EQ(renewed->GetCost(), 700);
  // The recommended item was bought: nothing is recommended any more.
  EXPECT_FALSE(board_->GetRecommended());
  EXPECT_FALSE(Window("text_recommend")->GetVisible());
  // 700 is just enough for the third level.
  EXPECT_EQ(renewed->GetState(), 0);

  // The next level plays the bought station.
  Ref<TTestBoard> level = Query<TTestBoard>(LoadWidget(
      R"(<widget type="test_game_board" name="gameboard" visible="yes" width="800"
          height="600"/>)"));
  ASSERT_TRUE(level);
  // The test board reads the game's profile store, so its "hair1" station is built from the marked
  // level 2 factory.
  level->BindGame(game_.get());
  level->StartLevel(1, false);
  Ref<IStation> station = level->StationNamed("hair1");
  ASSERT_TRUE(station);
  EXPECT_TRUE(station->GetChild(TVariant("level2_mark")));
  // The board is detached, so it does not stay bound to the game.
  level->Detach();
}

TEST_F(ShopTest, TheFirstBottleShelfComesWithOneBottle) {
  Open({}, 1000);
  // With no tools stored, the capacity is 0 and the bottles button is disabled.
  EXPECT_EQ(board_->GetBottleCapacity(), 0);
  EXPECT_FALSE(Window("button_bottles")->GetEnabled());
  Ref<TShopItemWidget> shelf = board_->FindItem("tools", "bottles", "1");
  ASSERT_TRUE(shelf);
  // The shelf is found as item "1" in the store group but priced by item "0", at 250.
  EXPECT_EQ(shelf->GetCost(), 250);
  Click(shelf);
  board_->CloseUpgradeDialog(true);
  EXPECT_EQ(StoredLevel("tools", "bottles", "1"), 1);
  // Buying the shelf stores level 1, adds one one-client bottle and raises the capacity to
  // max_bottles1, which is 3.
  EXPECT_EQ(ProfileInt("bottles_one_client"), 1);
  EXPECT_EQ(board_->GetBottleCapacity(), 3);
  EXPECT_TRUE(Window("button_bottles")->GetEnabled());
  Ref<IWidget> picture = board_->GetBottlesItem()->GetPicture();
  ASSERT_TRUE(picture);
  // The one bottle is placed in the shelf picture's one-client group at spot "bottle_one1".
  Ref<IWidget> ones = picture->GetChild(TVariant("bottles_one_client"));
  ASSERT_EQ(ones->GetChildren()->Count(), 1);
  Ref<IWidget> bottle = ones->GetChildren()->GetByIndex(0);
  EXPECT_EQ(RoundCoord(bottle->GetAnchorLeft()), 5);  // at the spot "bottle_one1"
  EXPECT_EQ(RoundCoord(bottle->GetAnchorTop()), 6);
  // 1000 - 250 = 750.
  EXPECT_EQ(board_->GetMoney(), 750);
}

TEST_F(ShopTest, TheBottlesDialogSellsOnlyWhatTheMinibarHolds) {
  // The shelf is at level 1, and one bottle of each kind is already owned.
  Open({.bottles = 1}, 1000, 1, 1);
  ASSERT_EQ(board_->GetBottleCapacity(), 3);
  EXPECT_TRUE(board_->CanStillBuyBottles());
  board_->OpenBottlesDialog();
  // Opening the dialog uses up the single bottles visit.
  EXPECT_FALSE(board_->CanStillBuyBottles());  // once a visit
  auto dialog = Query<TLumessaControlBottleShop>(Window("lumessa_bottles_control"));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->GetVisible());
  // Kind 0 is one-client, 1 is all-client and -1 an empty place: three places for a capacity of 3.
  EXPECT_EQ(dialog->PlacedKinds(), (std::vector<int>{0, 1, -1}));
  // Three places 50 high, centred in 300.
  EXPECT_EQ(RoundCoord(dialog->FindWidget("bottles/0")->GetAnchorTop()), 75);
  // Adding an all-client bottle at 90 leaves 910, and the shelf is then full.
  dialog->Add(1);
  dialog->Add(0);  // no room left, whatever the money
  EXPECT_EQ(dialog->PlacedKinds(), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(board_->GetMoney(), 910);
  // The plus button is disabled because the shelf is full, so the insufficient-money mark stays
  // hidden.
  EXPECT_FALSE(dialog->FindWidget("button_bottle1plus")->GetEnabled());
  EXPECT_FALSE(dialog->FindWidget("button_insufficient_money1")->GetVisible());
  // Taking one back refunds it and frees the last place of its kind.
  dialog->Remove(0);
  EXPECT_EQ(dialog->PlacedKinds(), (std::vector<int>{-1, 1, 1}));
  EXPECT_EQ(board_->GetMoney(), 950);
  EXPECT_FALSE(dialog->FindWidget("button_bottle1minus")->GetEnabled());
  // Closing writes the dialog's counts and money back to the profile and returns the board to
  // browsing.
  dialog->Close();
  EXPECT_EQ(ProfileInt("bottles_one_client"), 0);
  EXPECT_EQ(ProfileInt("bottles_all_clients"), 2);
  EXPECT_EQ(ProfileInt("money"), 950);
  EXPECT_EQ(board_->GetMode(), kShopBrowsing);
}

TEST_F(ShopTest, TheBottlesDialogShowsWhatTooLittleMoneyCannotBuy) {
  // Hair is at its top level, so only bottles remain, and 60 buys a 40 one-client bottle but not a
  // 90 all-client one.
  Open({.hair = 3, .bottles = 1}, 60);
  board_->OpenBottlesDialog();
  auto dialog = Query<TLumessaControlBottleShop>(Window("lumessa_bottles_control"));
  EXPECT_TRUE(dialog->FindWidget("button_bottle1plus")->GetEnabled());
  EXPECT_FALSE(dialog->FindWidget("button_bottle2plus")->GetEnabled());
  EXPECT_TRUE(dialog->FindWidget("button_insufficient_money2")->GetVisible());
  // The all-client bottle is refused. The one-client bottle leaves 20, which disables its plus and
  // shows its insufficient-money mark.
  dialog->Add(1);
  EXPECT_EQ(dialog->GetCount(1), 0);
  dialog->Add(0);
  EXPECT_EQ(dialog->GetCount(0), 1);
  EXPECT_FALSE(dialog->FindWidget("button_bottle1plus")->GetEnabled());
  EXPECT_TRUE(dialog->FindWidget("button_insufficient_money1")->GetVisible());
}

TEST_F(ShopTest, TheShopClosesAtOnceWhenNothingCanBeBought) {
  struct Case {
    TOwned owned;
    int money;
    int bottles;
    bool closes;
  } const cases[] = {
      {{}, 249, 0, true},                         // the hair station and the shelf cost more
      {{}, 300, 0, false},                        // the hair station is affordable
      {{.hair = 3, .bottles = 1}, 40, 3, true},   // a full minibar
      {{.hair = 3, .bottles = 1}, 40, 2, false},  // room for one bottle, and 40 buys it
      {{.hair = 3, .bottles = 1}, 39, 2, true},
  };
  // 249 is below both the shelf's 250 and hair's 300. With hair at 3 and the shelf's next level at
  // 600, only one-client bottles at 40 remain, and those need free room on the 3-bottle shelf and
  // at least 40.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.money << " " << c.bottles);
    // The bottles count is passed as one-client bottles.
    Open(c.owned, c.money, c.bottles);
    // A second frame after Open, so an empty shop has had time to close itself.
    Step();
    EXPECT_EQ(ShopClosed(), c.closes);
    TearDown();
    SetUp();
  }
}

TEST_F(ShopTest, DoneOffersTheBottlesOnceAndThenCloses) {
  Open({.bottles = 1}, 1000);
  Ref<IWidget> done = Window("button_done");
  // The first Done with a shelf owned asks the bottles question instead of closing.
  shop_->HandleEvent(done, kEventClick, TVariant());
  Step();
  Ref<IGameScreenSlave> query = game_->GetScreens()->Get("GS_QueryBottlesShop");
  ASSERT_TRUE(query);
  EXPECT_FALSE(ShopClosed());
  // "Yes" opens the bottles dialog.
  Ref<IParamCollection> yes = NewObject<TParamCollection>();
  // The query's result names the button pressed, here "button_yes".
  yes->SetValue("Button", TVariant("button_yes"));
  game_->CloseScreen(query, yes);
  Step();
  EXPECT_EQ(board_->GetMode(), kShopBottlesDialog);
  EXPECT_TRUE(Window("lumessa_bottles_control")->GetVisible());
  Query<TLumessaControlBottleShop>(Window("lumessa_bottles_control"))->Close();
  // The offer is made once a visit: now Done closes the shop.
  shop_->HandleEvent(done, kEventClick, TVariant());
  Step();
  EXPECT_TRUE(ShopClosed());
}

}  // namespace
}  // namespace lumessa::test
