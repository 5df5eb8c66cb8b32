/*
 * Runs the shop between levels. The board builds one TShopItemWidget per salon location item,
 * priced by its owned upgrade level from the "shop_items" price list. It tracks hover in
 * DoAdvanceTime and clicks in OnMouseDown, and on purchase merges the next level into the player
 * store and rebuilds the item. The upgrade and bottle dialogs call back into the board through
 * IShopBoard. Money lives in the board and is copied to the profile's "money", while bottle counts
 * live in profile keys. The shop screen opens the board before showing and closes itself when
 * nothing can be bought.
 */
#include "salon/shop.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/text.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"
#include "salon/level_board.h"
#include "salon/services.h"
#include "shell/profiles.h"

namespace lumessa {

namespace {

// Depth of an item whose type names no station type: above the salon's floor pieces.
constexpr int kDefaultItemZ = 110;
// A damaged profile must not make the shop build a million bottles.
constexpr int kMaxShownBottles = 64;

// These three tables are indexed by bottle kind: 0 for one client, 1 for all clients.
// kBottleGroups also serve as the profile keys that hold each kind's count.
constexpr std::string_view kBottleFactories[2] = {"tool_bottle_one_client",
                                                  "tool_bottle_all_clients"};
constexpr std::string_view kBottleGroups[2] = {"bottles_one_client", "bottles_all_clients"};
constexpr std::string_view kBottleSpots[2] = {"bottle_one", "bottle_all"};

Ref<IParamCollection> NewParams() {
  return NewObject<TParamCollection>();
}

// Returns the item's "upgrade_level", or the fallback when the item is absent or the value is not
// an integer. For example, a player-store entry that does not exist, read with fallback 0, counts
// as not owned.
int ItemLevel(const Ref<IItemCollection>& item, int fallback) {
  return item ? ClampToInt(
                    item->GetValue("upgrade_level", TVariant(int64_t(fallback))).ToInt(fallback))
              : fallback;
}

void SetTextOf(const Ref<IWidget>& widget, const std::string& text) {
  if (widget) widget->SetProperty("text_utf8", TVariant(text));
}

Ref<TGroupWidget> GroupOf(const Ref<IWidget>& widget) {
  // dynamic_cast yields null for any widget that is not a group, so every caller tests the result.
  return Ref<TGroupWidget>(dynamic_cast<TGroupWidget*>(widget.get()));
}

// The place's bottle: its child that has a "bottle_type".
Ref<IWidget> BottleIn(const Ref<IWidget>& place) {
  // A null place gives null children, so the loop never runs and the result is empty.
  Ref<IWidgetCollection> children = place ? place->GetChildren() : nullptr;
  for (int i = 0; children && i < children->Count(); ++i)
    if (Ref<IWidget> child = children->GetByIndex(i);
        child && !child->GetProperty("bottle_type").IsEmpty())
      return child;
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGameBoardControlShop: data

void TGameBoardControlShop::Initialize() {
  TGameBoardControlBase::Initialize();
  // Both containers are created here so that a board whose data has no "shop_items" or spots still
  // has empty ones for Price, SaveProperties and DrawBottles.
  priceList_ = NewObject<TGroupsStorage>();
  spots_ = NewObject<TSpotCollection>();
}

void TGameBoardControlShop::LoadProperties(const Ref<IHierStorage>& storage) {
  TGameBoardControlBase::LoadProperties(storage);
  // Loaded into a fresh storage and then swapped in, so a reload replaces the previous price list
  // instead of merging into it.
  Ref<TGroupsStorage> prices = NewObject<TGroupsStorage>();
  LoadObjectFromChild(Ref<IInterface>(prices), storage, "shop_items", 0);
  priceList_ = prices;
  // Spots are reloaded in place, under the collection's own node name.
  spots_->Clear();
  LoadObjectFromChild(Ref<IInterface>(spots_), storage, spots_->GetNodeName(), 0);
}

void TGameBoardControlShop::SaveProperties(const Ref<IHierStorage>& storage) {
  TGameBoardControlBase::SaveProperties(storage);
  if (priceList_->Count() > 0)
    SaveObjectToChild(Ref<IInterface>(priceList_), storage, "shop_items");
  if (spots_->Count() > 0) SaveObjectToChild(Ref<IInterface>(spots_), storage, "spots");
}

void TGameBoardControlShop::Detach() {
  // Holds a reference to this widget, so it stays alive while ClearShop and the base Detach
  // release whatever else refers to it.
  Ref<IWidget> keep(this);
  ClearShop();
  upgradeDialog_.reset();
  bottlesDialog_.reset();
  TGameBoardControlBase::Detach();
}

int TGameBoardControlShop::Price(std::string_view group, std::string_view type, int owned) const {
  // The price row is keyed by the owned level written as text. Owning level 2 reads row "2" of the
  // group and type; a missing list or row costs 0.
  Ref<IItemCollection> item =
      priceList_ ? priceList_->GetItem(group, type, std::to_string(owned)) : nullptr;
  return item ? ClampToInt(item->GetValue("cost", TVariant(int64_t(0))).ToInt(0)) : 0;
}

int TGameBoardControlShop::ProfileInt(std::string_view key, int fallback) const {
  // The profile value is clamped to int; with no profile, the fallback is returned.
  return GetProfile() ? ClampToInt(GetProfile()->GetParams()->GetValue(key).ToInt(fallback))
                      : fallback;
}

void TGameBoardControlShop::SetProfileInt(std::string_view key, int value) {
  if (GetProfile()) GetProfile()->GetParams()->SetValue(key, TVariant(int64_t(value)));
}

Ref<TShopItemWidget> TGameBoardControlShop::FindItem(std::string_view group, std::string_view type,
                                                     std::string_view item) const {
  // Dead items, marked when a purchase replaces them, are skipped. All three names are compared
  // ignoring case.
  for (int i = 0; i < Children().Count(); ++i) {
    Ref<TShopItemWidget> shopItem = Query<TShopItemWidget>(Children().GetByIndex(i));
    if (shopItem && !shopItem->GetDead() && EqualsIgnoreCase(shopItem->GetGroupName(), group) &&
        EqualsIgnoreCase(shopItem->GetItemTypeName(), type) &&
        EqualsIgnoreCase(shopItem->GetItemName(), item))
      return shopItem;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Building the shop

void TGameBoardControlShop::SetUpLevel() {
  // Reset on each build, so a low "recommend" from the previous opening cannot beat this opening's
  // items.
  bestRecommend_ = INT32_MAX;
  recommended_.reset();
  Ref<ISalonDef> salon = GetSalonDef();
  Ref<IGroupsStorage> locations = salon ? salon->GetLocations() : nullptr;
  for (int g = 0; locations && g < locations->Count(); ++g) {
    Ref<TGroupCollection> group = locations->GetGroup(TVariant(int64_t(g)));
    for (int t = 0; group && t < group->Count(); ++t) {
      Ref<TItemTypeCollection> type = group->GetItemType(TVariant(int64_t(t)));
      for (int i = 0; type && i < type->Count(); ++i) {
        // For station types, only the first item of each type is checked. If the player owns it at
        // level 0 or not at all, the break skips every item of that type. Items of other groups
        // are always offered.
        const std::string item = type->GetItem(TVariant(int64_t(i)))->GetName();
        // Stations the player does not own are not for sale.
        if (i == 0 && EqualsIgnoreCase(group->GetName(), "station_types")) {
          Ref<IItemCollection> owned =
              GetPlayerStore() ? GetPlayerStore()->GetItem(group->GetName(), type->GetName(), item)
                               : nullptr;
          if (ItemLevel(owned, 0) == 0) break;
        }
        CreateShopItem(group->GetName(), type->GetName(), item);
      }
    }
  }
  // Runs after every item is built, so the label goes to the item with the lowest "recommend" of
  // the whole shop.
  PlaceRecommendation();
}

Ref<TShopItemWidget> TGameBoardControlShop::CreateShopItem(std::string_view group,
                                                           std::string_view type,
                                                           std::string_view item) {
  Ref<ISalonDef> salon = GetSalonDef();
  Ref<IItemCollection> location =
      salon && salon->GetLocations() ? salon->GetLocations()->GetItem(group, type, item) : nullptr;
  if (!location) return {};
  Ref<IParamCollection> params = CloneParams(location);
  Ref<IItemCollection> owned =
      GetPlayerStore() ? GetPlayerStore()->GetItem(group, type, item) : Ref<IItemCollection>();
  // For example, a location with max level 3 that the player owns at level 1 shows level 1 and
  // costs the row "1". Owned at 3, it costs 0 and stays non-upgradable. A stored level above the
  // max is shown as the max, also at cost 0.
  const int maxLevel = ItemLevel(location, 1);
  const int ownedLevel = ItemLevel(owned, 0);
  const int level = std::min(ownedLevel, maxLevel);
  const int cost = level < maxLevel ? Price(group, type, ownedLevel) : 0;

  int baseZ = kDefaultItemZ;
  const bool stationOrTool =
      EqualsIgnoreCase(group, "station_types") || EqualsIgnoreCase(group, "tools");
  Ref<TStationType> stationType = stationOrTool && GetStationTypes()
                                      ? GetStationTypes()->GetStationType(TVariant(type))
                                      : nullptr;
  if (stationType) {
    // The station type's "z", rounded half to even, becomes the base depth. Adding the location's
    // "anchor_top" below makes items lower on the screen draw above higher ones.
    baseZ = ClampToInt(RoundHalfEven(stationType->GetZ()));
    // The bottles tool also sets the shelf capacity of its shown level. This enables the bottles
    // button, and raises a hint when the capacity is positive.
    if (EqualsIgnoreCase(type, "bottles")) SetBottleCapacity(stationType->GetMaxBottles(level));
  }
  if (EqualsIgnoreCase(group, "workers") && !EqualsIgnoreCase(type, "main")) {
    // A helper shows only beside a station of her own that the player owns.
    Ref<IItemCollection> station =
        GetPlayerStore() ? GetPlayerStore()->GetItem("station_types", type, item) : nullptr;
    // A helper whose station is not owned gets no widget at all, and the function returns before
    // anything is created.
    if (ItemLevel(station, 0) == 0) return {};
  }

  // The widget name is a plain concatenation, for example "tools"+"bottles"+"b1" gives
  // "toolsbottlesb1". Purchase builds the same string for the effect's name.
  const std::string name = std::string(group) + std::string(type) + std::string(item);
  params->SetValue("name", TVariant(name));
  params->SetValue("groupname", TVariant(std::string(group)));
  params->SetValue("item_type_name", TVariant(std::string(type)));
  params->SetValue("item_name", TVariant(std::string(item)));
  params->SetValue("upgrade_level", TVariant(int64_t(level)));
  params->SetValue("max_upgrade_level", TVariant(int64_t(maxLevel)));
  params->SetValue("cost", TVariant(int64_t(cost)));
  const double top = location->GetValue("anchor_top", TVariant(int64_t(0))).ToFloat(0);
  // For example, an "anchor_top" of 412.5 rounds half-even to 412; with the default base of 110,
  // that gives z 522.
  params->SetValue("z", TVariant(int64_t(RoundHalfEven(top)) + baseZ));

  Ref<TShopItemWidget> shopItem = Query<TShopItemWidget>(CreateWidget("shop_item", params));
  if (!shopItem) {
    Log("%s: no \"shop_item\" for %s", GetName().c_str(), name.c_str());
    return {};
  }
  // The item knows itself whatever its factory writes out.
  for (const char* key : {"groupname", "item_type_name", "item_name", "upgrade_level",
                          "max_upgrade_level", "cost", "z"})
    shopItem->SetProperty(key, params->GetValue(key));
  if (shopItem->GetName().empty()) shopItem->SetName(name);
  AddChild(shopItem);
  // The bottles item is remembered and its shelves are drawn from the profile counts. This happens
  // again each time a purchase rebuilds it.
  if (EqualsIgnoreCase(group, "tools") && EqualsIgnoreCase(type, "bottles")) {
    bottlesItem_ = shopItem;
    DrawBottles();
  }
  // Fully upgraded items, and items whose price row gives 0, are shown but never join upgradable_.
  // So they can never be hovered, bought or recommended.
  if (cost < 1) return shopItem;

  Ref<IItemCollection> price =
      priceList_ ? priceList_->GetItem(group, type, std::to_string(level)) : nullptr;
  // The label takes the price row's parameters when one exists, else the location's. The cost is
  // written as text with thousands separators.
  Ref<IParamCollection> label = price ? CloneParams(price) : CloneParams(location);
  label->SetValue("cost", TVariant(FormatThousands(cost)));
  if (Ref<IWidget> text = CreateWidget("cost_text", label)) shopItem->AddChild(text);
  upgradable_.push_back(shopItem);
  // The lowest "recommend" wins, and ties keep the item built first, because the comparison is
  // strict. A row without the key reads as INT32_MAX and therefore never wins.
  const int64_t recommend =
      price ? price->GetValue("recommend", TVariant(int64_t(INT32_MAX))).ToInt(INT32_MAX)
            : INT32_MAX;
  if (recommend < bestRecommend_) {
    bestRecommend_ = ClampToInt(recommend);
    recommended_ = shopItem;
  }
  return shopItem;
}

void TGameBoardControlShop::PlaceRecommendation() {
  Ref<IWidget> label = FindWidget("window:/text_recommend");
  if (!label) return;
  // The label is hidden when no item is recommended.
  label->SetVisible(bool(recommended_));
  if (!recommended_) return;
  const TRect bounds = recommended_->GetBounds();
  const TPoint board = RoundedAnchors();
  // The shifts come from the row of the item's shown level, the same row that gave its price.
  Ref<IItemCollection> price =
      priceList_->GetItem(recommended_->GetGroupName(), recommended_->GetItemTypeName(),
                          std::to_string(recommended_->GetUpgradeLevel()));
  const int64_t shiftLeft =
      price ? price->GetValue("recommend_shift_left", TVariant(int64_t(0))).ToInt(0) : 0;
  const int64_t shiftTop =
      price ? price->GetValue("recommend_shift_top", TVariant(int64_t(0))).ToInt(0) : 0;
  // Centres the label on the item in window coordinates. For example, board x 100, item left 200
  // and width 80, label width 40 give 100 + 200 + 20 = 320, before the shift.
  label->SetAnchorLeft(
      double(board.x + bounds.left + (bounds.Width() - label->GetWidth()) / 2 + shiftLeft));
  label->SetAnchorTop(
      double(board.y + bounds.top + (bounds.Height() - label->GetHeight()) / 2 + shiftTop));
}

// ---------------------------------------------------------------------------------------------
// Opening, money, buttons

void TGameBoardControlShop::StartLevel(int level, bool replay) {
  (void)replay;
  // A replay opens the shop exactly like a first play.
  OpenShop(level);
}

bool TGameBoardControlShop::OpenShop(int level) {
  upgradable_.clear();
  hovered_.reset();
  selected_.reset();
  bottlesItem_.reset();
  bottleCapacity_ = 0;
  anyAffordable_ = false;
  // The dialogs and the info panel are looked up again by path on every opening.
  upgradeDialog_ = FindWidget("window:/lumessa_upgrade_control");
  bottlesDialog_ = FindWidget("window:/lumessa_bottles_control");
  SetInfoPanel(FindWidget("../info_control"));
  // The salon shows as in a replay: its items appear without granting the level's new ones.
  StartBaseLevel(level, true);
  // SetMoney recomputes the state of each upgradable item and sets anyAffordable_, which the
  // result below reads.
  SetMoney(ProfileInt("money", 0));
  ShowDialogs(false, false);
  mode_ = kShopBrowsing;
  bottlesDialogOpened_ = false;
  if (Ref<IWidget> description = FindWidget("../DescriptionWindow")) description->SetVisible(false);
  UpdateButtons();
  // True when an upgrade is affordable or a bottle can be bought. Only then does the "open_shop"
  // scenario play; on false, the shop screen closes itself as soon as it is shown.
  const bool result = anyAffordable_ || BottlesCanBeBought();
  if (result) CreateScenario("open_shop", NewParams(), false);
  return result;
}

void TGameBoardControlShop::ClearShop() {
  upgradable_.clear();
  hovered_.reset();
  selected_.reset();
  recommended_.reset();
  bottlesItem_.reset();
  ClearBoard();
}

void TGameBoardControlShop::SetMoney(int amount) {
  SetLevelMoney(amount, false);
  anyAffordable_ = false;
  for (const Ref<TShopItemWidget>& item : upgradable_) {
    // State 1 marks an item the player cannot afford; SetState passes the state on to the item's
    // cost label.
    item->SetState(amount < item->GetCost() ? 1 : 0);
    anyAffordable_ = anyAffordable_ || amount >= item->GetCost();
  }
}

bool TGameBoardControlShop::BottlesCanBeBought() const {
  // The counts are summed in 64 bits, so two large profile values cannot overflow. The one-client
  // price of row 0 decides whether a bottle is affordable.
  const int64_t owned =
      int64_t(ProfileInt("bottles_one_client", 0)) + ProfileInt("bottles_all_clients", 0);
  return owned < bottleCapacity_ && GetMoney() >= Price("tools", "bottles_one_client", 0);
}

bool TGameBoardControlShop::CanStillBuyBottles() const {
  // Once the bottles dialog has been opened during this visit, the done button no longer offers
  // bottles.
  return !bottlesDialogOpened_ && BottlesCanBeBought();
}

void TGameBoardControlShop::SetBottleCapacity(int capacity) {
  bottleCapacity_ = capacity;
  UpdateButtons();
  if (capacity <= 0) return;
  Ref<IParamCollection> params = NewParams();
  params->SetValue("hint", TVariant("hint_button_bottles"));
  if (Ref<IEventHandler> handler = GetEventHandler())
    handler->HandleEvent(Ref<IWidget>(this), kEventShowHint, TVariant(params));
}

void TGameBoardControlShop::UpdateButtons() {
  if (Ref<IWidget> bottles = FindWidget("window:/button_bottles"))
    bottles->SetEnabled(bottleCapacity_ > 0 && mode_ == kShopBrowsing);
  if (Ref<IWidget> done = FindWidget("window:/button_done"))
    done->SetEnabled(mode_ == kShopBrowsing);
}

void TGameBoardControlShop::ShowDialogs(bool upgrade, bool bottles) {
  if (upgradeDialog_) upgradeDialog_->SetVisible(upgrade);
  if (bottlesDialog_) bottlesDialog_->SetVisible(bottles);
}

// ---------------------------------------------------------------------------------------------
// Browsing

TPoint TGameBoardControlShop::MouseInBoard() const {
  Ref<IEngine> engine = GetEngine();
  // Returns (-1,-1) without an engine, a point no item contains.
  return engine ? ScreenToChildLocal(engine->GetCursorPos()) : TPoint{-1, -1};
}

void TGameBoardControlShop::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TGameBoardControlBase::DoAdvanceTime(dt);
  if (mode_ != kShopBrowsing) return;
  const TPoint point = MouseInBoard();
  // Keeps the current hover while the cursor stays on that item, and skips the search.
  if (hovered_ && hovered_->ContainsPoint(point, false)) return;
  Ref<TShopItemWidget> found;
  // Only upgradable items are searched, so fully upgraded ones never show a description.
  for (const Ref<TShopItemWidget>& item : upgradable_)
    if (item->ContainsPoint(point, false)) {
      found = item;
      break;
    }
  if (found != hovered_) Hover(found);
}

void TGameBoardControlShop::Hover(const Ref<TShopItemWidget>& item) {
  Ref<IWidget> description = FindWidget("../DescriptionWindow");
  // Clearing mouse-over returns the old item's picture from the preview level to its own level.
  if (hovered_) {
    hovered_->SetMouseOver(false);
    if (description) description->SetVisible(false);
  }
  hovered_ = item;
  if (!item) return;
  item->SetMouseOver(true);
  Describe(*item);
}

void TGameBoardControlShop::Describe(const TShopItemWidget& item) {
  Ref<IWidget> window = FindWidget("../DescriptionWindow");
  if (!window) return;
  // The description window gets state 1 when the item is unaffordable, matching the item's own
  // state.
  window->SetProperty("state", TVariant(int64_t(GetMoney() < item.GetCost() ? 1 : 0)));
  if (Ref<IWidget> background = window->GetChild(TVariant("bg_window")))
    if (Ref<IWidget> recommend = background->GetChild(TVariant("text_recommend")))
      recommend->SetVisible(recommended_.get() == &item);
  // The text keys are built from the group and type. For example, tools and bottles at level 1
  // expand "%title_tools_bottles%" and "%hint_tools_bottles_1%".
  const std::string key = item.GetGroupName() + "_" + item.GetItemTypeName();
  SetTextOf(window->FindWidget("TitleText"), ExpandText("%title_" + key + "%"));
  SetTextOf(window->FindWidget("DescriptionText"),
            ExpandText("%hint_" + key + "_" + std::to_string(item.GetUpgradeLevel()) + "%"));
  SetTextOf(window->FindWidget("CostText"), FormatThousands(item.GetCost()));
  // Beside the item, right when it fits, else left; centred on it, kept inside the board.
  const TRect bounds = item.GetBounds();
  const TPoint board = RoundedAnchors();
  const int w = window->GetWidth();
  const int h = window->GetHeight();
  // For example, a board width of 800 with a window width of 200 and an item right edge of 700
  // gives 701 + 200 > 800. The window therefore goes to the item's left. The max(0, ...) keeps
  // both clamp ranges valid when the window is larger than the board.
  int left = bounds.right + 1;
  if (left + w > GetWidth()) left = bounds.left - w;
  int top = bounds.top + (bounds.Height() - h) / 2;
  top = std::clamp(top, 0, std::max(0, GetHeight() - h));
  left = std::clamp(left, 0, std::max(0, GetWidth() - w));
  window->SetAnchorLeft(double(board.x + left));
  window->SetAnchorTop(double(board.y + top));
  window->SetVisible(true);
}

bool TGameBoardControlShop::OnMouseDown(TPoint point, uint32_t keys, int button) {
  // The base sees the click first. The return is always true, so the click goes no further.
  TGameBoardControlBase::OnMouseDown(point, keys, button);
  if (button == 0 && mode_ == kShopBrowsing && hovered_) ClickItem();
  return true;
}

void TGameBoardControlShop::ClickItem() {
  // The selection is taken before Hover(nullptr) clears hovered_.
  selected_ = hovered_;
  Hover(nullptr);
  Ref<IParamCollection> params = NewParams();
  params->SetValue("groupname", TVariant(selected_->GetGroupName()));
  params->SetValue("item_type_name", TVariant(selected_->GetItemTypeName()));
  params->SetValue("item_name", TVariant(selected_->GetItemName()));
  params->SetValue("upgrade_level", TVariant(int64_t(selected_->GetUpgradeLevel())));
  params->SetValue("cost", TVariant(int64_t(selected_->GetCost())));
  // "insufficient_money" is written only when the item is affordable. The upgrade dialog reads an
  // absent value as "yes" and shows its insufficient-money buttons.
  if (GetMoney() >= selected_->GetCost())
    params->SetValue("insufficient_money", TVariant("no"));
  else
    PlaySound("sound_inf_money", true, 100, 0);
  // The mode change disables the done and bottles buttons, and stops hover tracking until
  // CloseUpgradeDialog.
  mode_ = kShopUpgradeDialog;
  UpdateButtons();
  if (auto dialog = Query<IShopDialog>(upgradeDialog_)) dialog->OpenDialog(params);
}

// ---------------------------------------------------------------------------------------------
// Buying

void TGameBoardControlShop::CloseUpgradeDialog(bool buy) {
  Ref<IWidget> keep(this);
  // Purchase reads selected_, so it must run before the reset.
  if (buy) Purchase();
  selected_.reset();
  mode_ = kShopBrowsing;
  UpdateButtons();
}

void TGameBoardControlShop::Purchase() {
  Ref<TShopItemWidget> item = selected_;
  // Money is checked again here, so a buy request can never spend more than the player has.
  if (!item || GetMoney() < item->GetCost() || !GetPlayerStore()) return;
  const std::string group = item->GetGroupName();
  const std::string type = item->GetItemTypeName();
  const std::string name = item->GetItemName();
  const int level = item->GetUpgradeLevel();
  const int cost = item->GetCost();
  // bestRecommend_ keeps its old value, so a rebuilt item becomes recommended again only with a
  // strictly lower "recommend".
  if (item == recommended_) {
    recommended_.reset();
    if (Ref<IWidget> label = FindWidget("window:/text_recommend")) label->SetVisible(false);
  }
  // Merges a one-item collection at the next level; buying at level 1 stores "upgrade_level" 2.
  Ref<TItemCollection> bought = NewObject<TItemCollection>();
  bought->SetName(name);
  bought->SetValue("upgrade_level", TVariant(int64_t(level + 1)));
  GetPlayerStore()->MergeItem(group, type, Ref<IItemCollection>(bought));
  SavePlayerStore();
  // Buying the first bottles shelf also gives one one-client bottle.
  const bool firstShelf = EqualsIgnoreCase(type, "bottles") && level == 0;
  if (firstShelf) SetProfileInt("bottles_one_client", 1);

  // The old widget leaves upgradable_ and the hover, and is marked dead before removal, so
  // FindItem ignores it if it is still referenced.
  std::erase(upgradable_, item);
  if (hovered_ == item) hovered_.reset();
  item->SetDead(true);
  Children().Remove(item.get());
  // The rebuild at the new level gets a new price, or no price label and no place in upgradable_
  // once it reaches the max.
  Ref<TShopItemWidget> renewed = CreateShopItem(group, type, name);
  if (renewed) {
    PlaySound("sound_buy_item", true, 100, 0);
    Ref<IParamCollection> params = NewParams();
    params->SetValue("name", TVariant(group + type + name));
    params->SetValue("widgetname", TVariant(renewed->GetName()));
    params->SetValue("anchor_left", TVariant(int64_t(RoundCoord(renewed->GetAnchorLeft()))));
    params->SetValue("anchor_top", TVariant(int64_t(RoundCoord(renewed->GetAnchorTop()))));
    params->SetValue("z", TVariant(int64_t(renewed->GetZ())));
    // Beside the item on the board, where it finds the item by name.
    if (Ref<IWidget> effect = CreateWidget("scenario_shop_buying_complete", params)) {
      AddChild(effect);
      effect->SetProperty("gameboard_control", TVariant(Ref<IInterface>(this)));
    }
  }
  // Money is lowered after the rebuilt item exists, so SetMoney's affordability pass covers it;
  // the profile's "money" is then updated.
  SetMoney(GetMoney() - cost);
  SetProfileInt("money", GetMoney());
}

// ---------------------------------------------------------------------------------------------
// Bottles

void TGameBoardControlShop::DrawBottles() {
  Ref<IWidget> inner = bottlesItem_ ? bottlesItem_->GetPicture() : nullptr;
  if (!inner) return;
  // The counts are read from the profile on each draw.
  const int counts[2] = {ProfileInt("bottles_one_client", 0), ProfileInt("bottles_all_clients", 0)};
  for (int kind = 0; kind < 2; ++kind) {
    Ref<TGroupWidget> group = GroupOf(inner->GetChild(TVariant(kBottleGroups[kind])));
    if (!group) continue;
    // The shelves are rebuilt from scratch each time.
    group->Children().Clear();
    // At most kMaxShownBottles are drawn per kind. k numbers the spots from 1, giving
    // "bottle_one1", "bottle_one2" and so on.
    for (int k = 1; k <= std::min(counts[kind], kMaxShownBottles); ++k) {
      Ref<IParamCollection> params = NewParams();
      // bottleNumber_ keeps growing across draws, so each bottle's name differs from those before
      // it.
      params->SetValue("name", TVariant(std::to_string(++bottleNumber_)));
      Ref<IWidget> bottle = CreateWidget(kBottleFactories[kind], params);
      if (!bottle) break;
      bottle->SetExtraParam("bottle_type", TVariant(int64_t(kind)));
      // A bottle without a matching spot keeps the position its factory gave it.
      if (Ref<ISpot> spot =
              spots_->GetByKey(TVariant(std::string(kBottleSpots[kind]) + std::to_string(k)))) {
        bottle->SetAnchorLeft(spot->GetPosX());
        bottle->SetAnchorTop(spot->GetPosY());
        bottle->SetZ(spot->GetZ());
      }
      group->AddChild(bottle);
    }
  }
}

void TGameBoardControlShop::OpenBottlesDialog() {
  // Recorded for CanStillBuyBottles, so the done button offers bottles only until this first
  // opening.
  bottlesDialogOpened_ = true;
  if (hovered_) Hover(nullptr);
  mode_ = kShopBottlesDialog;
  UpdateButtons();
  Ref<IParamCollection> params = NewParams();
  // Both prices come from row "0" of their price-list type.
  params->SetValue("cost_one", TVariant(int64_t(Price("tools", "bottles_one_client", 0))));
  params->SetValue("cost_all", TVariant(int64_t(Price("tools", "bottles_all_clients", 0))));
  params->SetValue("max_bottles", TVariant(int64_t(bottleCapacity_)));
  if (auto dialog = Query<IShopDialog>(bottlesDialog_)) dialog->OpenDialog(params);
}

void TGameBoardControlShop::RefreshAfterBottles() {
  // Saves the board's money, already lowered or refunded by the dialog's clicks, to the profile.
  // The dialog has written the counts just before this call.
  SetProfileInt("money", GetMoney());
  SavePlayerStore();
  mode_ = kShopBrowsing;
  DrawBottles();
  UpdateButtons();
}

// ---------------------------------------------------------------------------------------------
// TShopItemWidget

const TPropertyTable& TShopItemWidget::Properties() const {
  using W = TShopItemWidget;
  using P = TPropertyDef<W>;
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Property(
              "groupname", [](const W& w) { return TVariant(w.group_); },
              [](W& w, const TVariant& v) {
                // Each of these setters refreshes the picture, because the animation filter
                // depends on the group, type and level.
                w.group_ = v.ToString();
                w.UpdatePicture();
              }),
          P::Property(
              "item_type_name", [](const W& w) { return TVariant(w.type_); },
              [](W& w, const TVariant& v) {
                w.type_ = v.ToString();
                w.UpdatePicture();
              }),
          P::String<&W::item_>("item_name", ""),
          P::Property(
              "upgrade_level", [](const W& w) { return TVariant(int64_t(w.level_)); },
              [](W& w, const TVariant& v) {
                w.level_ = ClampToInt(v.ToInt(w.level_));
                w.UpdatePicture();
              }),
          P::Int<&W::maxLevel_>("max_upgrade_level", 1),
          P::Int<&W::cost_>("cost", 0),
          P::Property(
              "state", [](const W& w) { return TVariant(int64_t(w.state_)); },
              [](W& w, const TVariant& v) { w.SetState(ClampToInt(v.ToInt(0))); }),
          P::Property(
              "mouse_over", [](const W& w) { return TVariant(w.mouseOver_); },
              [](W& w, const TVariant& v) { w.SetMouseOver(v.ToBool(false)); }),
          P::Property("ShopItemWidget",
                      [](const W& w) { return TVariant(Ref<IInterface>(w.picture_)); }),
      });
  return table;
}

std::string TShopItemWidget::Filter(int level) const {
  return "\\type=ShopItem\\groupname=" + group_ + "\\item_type_name=" + type_ +
         "\\upgrade_level=" + std::to_string(level);
}

std::string TShopItemWidget::ContourFilter() const {
  return "\\type=ShopItemContour\\groupname=" + group_ + "\\item_type_name=" + type_;
}

int TShopItemWidget::ShownLevel() const {
  // Hovering previews the next level: level 1 of 3 shows 2, while an item at its max shows its own
  // level.
  return mouseOver_ && level_ < maxLevel_ ? level_ + 1 : level_;
}

void TShopItemWidget::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  // When the owner is not a station owner, pools_ stays null and the item gets no picture or
  // contour.
  pools_ = dynamic_cast<IStationOwner*>(owner);
  if (!pools_) return;
  // The contour is taken only once, and kept hidden; it serves only for hit testing in
  // ContainsPoint.
  if (!contour_) {
    contour_ = pools_->TakeAnimation(ContourFilter());
    if (contour_) {
      contour_->SetVisible(false);
      AddChild(contour_);
    }
  }
  UpdatePicture();
}

void TShopItemWidget::UpdatePicture() {
  const int level = ShownLevel();
  // Nothing is done when the shown level already has its picture.
  if (!pools_ || (picture_ && level == pictureLevel_)) return;
  Ref<IWidget> old = std::move(picture_);
  if (old) {
    Children().Remove(old.get());
    // The picture is returned under the filter of the level it was taken for, so the pool takes it
    // back into the right slot.
    pools_->ReturnAnimation(old, Filter(pictureLevel_));
  }
  pictureLevel_ = level;
  // This may be null when the pool has no animation for the level; the item then shows no picture.
  picture_ = pools_->TakeAnimation(Filter(level));
  if (picture_) {
    picture_->SetVisible(true);
    AddChild(picture_);
  }
}

void TShopItemWidget::ReturnPictures() {
  if (picture_) {
    Children().Remove(picture_.get());
    if (pools_) pools_->ReturnAnimation(picture_, Filter(pictureLevel_));
    picture_.reset();
  }
  if (contour_) {
    Children().Remove(contour_.get());
    if (pools_) pools_->ReturnAnimation(contour_, ContourFilter());
    contour_.reset();
  }
}

void TShopItemWidget::Detach() {
  Ref<IWidget> keep(this);
  ReturnPictures();
  // pools_ is cleared after the pictures are returned, so later setters no longer take animations.
  pools_ = nullptr;
  TVisualGroupWidget::Detach();
}

void TShopItemWidget::SetMouseOver(bool over) {
  mouseOver_ = over;
  UpdatePicture();
}

void TShopItemWidget::SetState(int state) {
  state_ = state;
  if (Ref<IWidget> label = GetChild(TVariant("cost_text")))
    label->SetProperty("state", TVariant(int64_t(state)));
}

bool TShopItemWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!ignoreVisibility && !GetVisible()) return false;
  if (!contour_) {
    // Without an outline the item's whole area counts: its transparent parts too, so that a
    // thin picture (a treadmill) is not missed by a pixel.
    const TRect b = GetBounds();
    return b.left <= point.x && point.x < b.right && b.top <= point.y && point.y < b.bottom;
  }
  const TPoint anchor = RoundedAnchors();
  // The point is made relative to the item's rounded anchor. The true flag tests the contour
  // although it is hidden.
  return contour_->ContainsPoint({point.x - anchor.x, point.y - anchor.y}, true);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

Ref<IEventHandler> TShopDialogControl::GetEventHandler() const {
  // The dialog is its own event handler, so its buttons' clicks reach HandleEvent.
  return Ref<IEventHandler>(const_cast<TShopDialogControl*>(this));
}

Ref<IScreenNavigator> TShopDialogControl::GetScreenOwner() const {
  Ref<IWidgetOwner> owner = GetOwner();
  Ref<IEventHandler> outer = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  return outer ? outer->GetScreenOwner() : Ref<IScreenNavigator>();
}

bool TShopDialogControl::HandleEvent(const Ref<IWidget>& sender, int code,
                                     const TVariant& parameter) {
  Ref<IWidget> keep(this);
  // OnClick gets the first chance. Unhandled clicks and all other events are passed to the owner's
  // handler.
  if (code == kEventClick && sender && OnClick(sender->GetName())) return true;
  Ref<IWidgetOwner> owner = GetOwner();
  Ref<IEventHandler> outer = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  return outer && outer->HandleEvent(sender, code, parameter);
}

void TShopDialogControl::RaiseToScreen(int code, const Ref<IParamCollection>& params) {
  Ref<IWidgetOwner> owner = GetOwner();
  if (Ref<IEventHandler> outer = owner ? owner->GetEventHandler() : Ref<IEventHandler>())
    outer->HandleEvent(Ref<IWidget>(this), code, TVariant(params));
}

Ref<IShopBoard> TShopDialogControl::Board() const {
  return Query<IShopBoard>(FindWidget("../gameboard"));
}

Ref<IUserProfile> TShopDialogControl::Profile() const {
  Ref<IScreenNavigator> navigator = GetScreenOwner();
  return CurrentProfile(dynamic_cast<IGameScreenOwner*>(navigator.get()));
}

void TShopDialogControl::SetText(std::string_view child, const std::string& text) const {
  SetTextOf(FindWidget(child), text);
}

void TShopDialogControl::Show(std::string_view child, bool show) const {
  if (Ref<IWidget> widget = FindWidget(child)) widget->SetVisible(show);
}

void TShopDialogControl::Enable(std::string_view child, bool enable) const {
  if (Ref<IWidget> widget = FindWidget(child)) widget->SetEnabled(enable);
}

void TLumessaControlUpgrade::OpenDialog(const Ref<IParamCollection>& params) {
  if (!params) return;
  // Anything but "no", including an absent value, counts as insufficient money.
  insufficient_ = params->GetValue("insufficient_money", TVariant("yes")).ToString() == "yes";
  const std::string key = params->GetValue("groupname").ToString() + "_" +
                          params->GetValue("item_type_name").ToString();
  SetText("TitleText", ExpandText("%title_" + key + "%"));
  SetText("DescriptionText", ExpandText("%description_" + key + "_" +
                                        params->GetValue("upgrade_level").ToString() + "%"));
  SetText("CostText", FormatThousands(ClampToInt(params->GetValue("cost").ToInt(0))));
  Show("buttons1", !insufficient_);
  Show("buttons2", insufficient_);
  Show("InsufficientMoney", insufficient_);
  SetVisible(true);
}

bool TLumessaControlUpgrade::OnClick(const std::string& name) {
  const bool buy = name == "button_buy";
  if (!buy && name != "button_cancel") return false;
  SetVisible(false);
  // A buy goes through only when money was sufficient at opening; cancel, or buy while short,
  // closes the dialog without buying.
  if (Ref<IShopBoard> board = Board()) board->CloseUpgradeDialog(buy && !insufficient_);
  return true;
}

const TPropertyTable& TLumessaControlBottleShop::Properties() const {
  using W = TLumessaControlBottleShop;
  using P = TPropertyDef<W>;
  static const TPropertyTable table(
      TShopDialogControl::Properties(),
      {P::Int<&W::placeHeight_>("bottle_place_height", 60).Clamp(1, 10000)});
  return table;
}

Ref<TGroupWidget> TLumessaControlBottleShop::Places() const {
  return GroupOf(FindWidget("bottles"));
}

Ref<IWidget> TLumessaControlBottleShop::NewBottle(int kind) {
  Ref<IParamCollection> params = NewParams();
  params->SetValue("name", TVariant(std::to_string(++bottleNumber_)));
  const std::string_view factory = kBottleFactories[kind];
  // Tries the dialog's own factories first, then the board's.
  Ref<IWidget> bottle = CreateWidget(factory, params);
  // The bottles' pictures are the salon's: the board knows its factories.
  auto* board = dynamic_cast<IWidgetOwner*>(Board().get());
  if (!bottle && board) bottle = board->CreateWidget(factory, params);
  if (bottle) bottle->SetExtraParam("bottle_type", TVariant(int64_t(kind)));
  return bottle;
}

void TLumessaControlBottleShop::OpenDialog(const Ref<IParamCollection>& params) {
  if (!params) return;
  Ref<IUserProfile> profile = Profile();
  // Negative profile counts read as 0, and no profile means empty shelves.
  for (int kind = 0; kind < 2; ++kind)
    counts_[size_t(kind)] =
        profile
            ? std::max(0, ClampToInt(profile->GetParams()->GetValue(kBottleGroups[kind]).ToInt(0)))
            : 0;
  prices_ = {ClampToInt(params->GetValue("cost_one").ToInt(0)),
             ClampToInt(params->GetValue("cost_all").ToInt(0))};
  // Capacity is capped at kMaxShownBottles, so a damaged value cannot create unlimited places.
  capacity_ = std::clamp(ClampToInt(params->GetValue("max_bottles").ToInt(0)), 0, kMaxShownBottles);
  if (Ref<TGroupWidget> places = Places()) {
    places->Children().Clear();
    const int height = ClampToInt(places->GetProperty("group_height").ToInt(0));
    // Centres the column of places. For example, a group height of 400 with 4 places of height 60
    // gives top (400-240)/2 = 80, with places at 80, 140, 200 and 260.
    const int top = (height - capacity_ * placeHeight_) / 2;
    for (int k = 0; k < capacity_; ++k) {
      Ref<IParamCollection> at = NewParams();
      at->SetValue("name", TVariant(std::to_string(k)));
      Ref<IWidget> place = CreateWidget("bottle_place", at);
      if (!place) break;
      place->SetName(std::to_string(k));
      place->SetAnchorTop(top + k * placeHeight_);
      places->AddChild(place);
    }
    // Places are filled in order, one-client bottles first, then all-clients bottles. Counts
    // beyond the last place are kept in counts_ but not drawn.
    int k = 0;
    for (int kind = 0; kind < 2; ++kind)
      for (int n = 0; n < counts_[size_t(kind)] && k < places->Children().Count(); ++n, ++k)
        if (auto place = GroupOf(places->Children().GetByName(std::to_string(k))))
          if (Ref<IWidget> bottle = NewBottle(kind)) place->AddChild(bottle);
  }
  SetText("CostText1", FormatThousands(prices_[0]));
  SetText("CostText2", FormatThousands(prices_[1]));
  UpdateControls();
  SetVisible(true);
}

std::vector<int> TLumessaControlBottleShop::PlacedKinds() const {
  std::vector<int> kinds;
  Ref<TGroupWidget> places = Places();
  for (int k = 0; places && k < capacity_; ++k) {
    Ref<IWidget> bottle = BottleIn(places->Children().GetByName(std::to_string(k)));
    const TVariant type = bottle ? bottle->GetProperty("bottle_type") : TVariant();
    kinds.push_back(type.IsEmpty() ? -1 : ClampToInt(type.ToInt(-1)));
  }
  return kinds;
}

void TLumessaControlBottleShop::Add(int kind) {
  Ref<IShopBoard> board = Board();
  const int money = board ? board->GetMoney() : 0;
  // The total is computed in 64 bits. The method returns when every place is taken or the board's
  // money is below this kind's price.
  if (int64_t(counts_[0]) + counts_[1] >= capacity_ || money < prices_[size_t(kind)]) return;
  // Money is taken from the board at once; Remove refunds it at the same price.
  if (board) board->SetMoney(money - prices_[size_t(kind)]);
  ++counts_[size_t(kind)];
  Ref<TGroupWidget> places = Places();
  // The new bottle goes into the lowest-numbered empty place.
  for (int k = 0; places && k < capacity_; ++k) {
    Ref<TGroupWidget> place = GroupOf(places->Children().GetByName(std::to_string(k)));
    if (!place || BottleIn(place)) continue;
    if (Ref<IWidget> bottle = NewBottle(kind)) place->AddChild(bottle);
    break;
  }
  UpdateControls();
}

void TLumessaControlBottleShop::Remove(int kind) {
  if (counts_[size_t(kind)] <= 0) return;
  if (Ref<IShopBoard> board = Board()) board->SetMoney(board->GetMoney() + prices_[size_t(kind)]);
  --counts_[size_t(kind)];
  Ref<TGroupWidget> places = Places();
  // Searches from the last place down, so the bottle removed is the last one of that kind.
  for (int k = capacity_ - 1; places && k >= 0; --k) {
    Ref<TGroupWidget> place = GroupOf(places->Children().GetByName(std::to_string(k)));
    Ref<IWidget> bottle = BottleIn(place);
    if (!bottle || bottle->GetProperty("bottle_type").ToInt(-1) != kind) continue;
    place->Children().Remove(bottle.get());
    break;
  }
  UpdateControls();
}

void TLumessaControlBottleShop::UpdateControls() {
  Ref<IShopBoard> board = Board();
  const int money = board ? board->GetMoney() : 0;
  // Room is shared: both kinds together must stay below capacity.
  const bool room = int64_t(counts_[0]) + counts_[1] < capacity_;
  for (int kind = 0; kind < 2; ++kind) {
    const std::string n = std::to_string(kind + 1);
    if (Ref<IWidget> text = FindWidget("text_bottle" + n))
      text->SetProperty("text", TVariant(std::to_string(counts_[size_t(kind)])));
    const bool affordable = money >= prices_[size_t(kind)];
    Enable("button_bottle" + n + "minus", counts_[size_t(kind)] > 0);
    Enable("button_bottle" + n + "plus", room && affordable);
    // The insufficient-money button shows only when there is room but not enough money, in place
    // of the usable plus button.
    Show("button_insufficient_money" + n, room && !affordable);
  }
}

void TLumessaControlBottleShop::Close() {
  // Counts reach the profile only here, while money changed on every click. RefreshAfterBottles
  // then saves the money and redraws the shelves.
  if (Ref<IUserProfile> profile = Profile())
    for (int kind = 0; kind < 2; ++kind)
      profile->GetParams()->SetValue(kBottleGroups[kind], TVariant(int64_t(counts_[size_t(kind)])));
  if (Ref<IShopBoard> board = Board()) board->RefreshAfterBottles();
  SetVisible(false);
}

bool TLumessaControlBottleShop::OnClick(const std::string& name) {
  if (name == "button_bottle1plus" || name == "button_bottle2plus") {
    // "button_bottle" has 13 characters, so index 13 is the digit in both the plus and minus
    // names. '1' gives kind 0 and '2' gives kind 1.
    Add(name[13] - '1');
  } else if (name == "button_bottle1minus" || name == "button_bottle2minus") {
    Remove(name[13] - '1');
  } else if (name == "button_insufficient_money1" || name == "button_insufficient_money2") {
    Ref<IParamCollection> params = NewParams();
    params->SetValue("hint", TVariant("hint_insufficient_money"));
    // The hint goes up to the screen as a show-hint event with the dialog as sender.
    RaiseToScreen(kEventShowHint, params);
  } else if (name == "button_close") {
    Close();
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The purchase effect

TLumessaStateScenarioShopBuyingComplete::TLumessaStateScenarioShopBuyingComplete() {
  // The bought item zooms out of its own picture; it shows again once the zoom is gone.
  AddState("enter", "exit", {.enter = [this](TState&) { Enter(); }, .condition = NoneAlive});
  // Reached once no spawned effect is alive; it makes the bought item visible again.
  AddState("exit", "", {.enter = [this](TState&) { Exit(); }});
}

const TPropertyTable& TLumessaStateScenarioShopBuyingComplete::Properties() const {
  using S = TLumessaStateScenarioShopBuyingComplete;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(TStateScenario::Properties(),
                                    {P::String<&S::widgetName_>("widgetname", "")});
  return table;
}

void TLumessaStateScenarioShopBuyingComplete::ClearReferences() {
  target_.reset();
  TStateScenario::ClearReferences();
}

void TLumessaStateScenarioShopBuyingComplete::Enter() {
  Ref<IWidgetOwner> owner = GetOwner();
  Ref<TGroupWidget> group = owner ? GroupOf(owner->FindWidget("")) : nullptr;
  // The item shares its name with this scenario: the first other widget of the name.
  for (int i = 0; group && i < group->Children().Count() && !target_; ++i) {
    Ref<IWidget> child = group->Children().GetByIndex(i);
    if (child.get() != this && EqualsIgnoreCase(child->GetName(), widgetName_)) target_ = child;
  }
  // Without a matching item, nothing is hidden and Exit has nothing to restore.
  if (!target_) return;
  Ref<ISurface> picture = target_->GetImage();
  // The item is hidden even when it has no image, and is shown again only by Exit.
  target_->SetVisible(false);
  if (!picture) return;
  // The zoom pivots at the bottom middle of the picture; an 80x120 picture gives (40, 120).
  const int centerX = picture->GetWidth() / 2;
  const int centerY = picture->GetHeight();
  Ref<IParamCollection> params = NewParams();
  params->SetValue("name", TVariant("zoom_effect"));
  if (Ref<IWidget> zoom = Spawn("zoom_effect", params)) {
    if (Ref<IWidget> internal = zoom->GetChild(TVariant("internal")))
      internal->SetProperty("surface", TVariant(Ref<IInterface>(picture)));
    zoom->SetProperty("centerx", TVariant(int64_t(centerX)));
    zoom->SetProperty("centery", TVariant(int64_t(centerY)));
    zoom->SetAnchorLeft(RoundHalfEven(target_->GetAnchorLeft() - target_->GetLeft()) + centerX);
    zoom->SetAnchorTop(RoundHalfEven(target_->GetAnchorTop() - target_->GetTop()) + centerY);
  }
  Ref<IParamCollection> sparkle = NewParams();
  sparkle->SetValue("name", TVariant(GetName()));
  sparkle->SetValue("anchor_left", TVariant(int64_t(RoundHalfEven(target_->GetLeft()))));
  sparkle->SetValue("anchor_top", TVariant(int64_t(RoundHalfEven(target_->GetTop()))));
  // The particles use the item's picture as their surface at the item's position, in the same
  // group as the item.
  if (Ref<IWidget> particles = owner->CreateWidget("ps_shop", sparkle)) {
    particles->SetProperty("surface", TVariant(Ref<IInterface>(picture)));
    group->AddChild(particles);
  }
}

void TLumessaStateScenarioShopBuyingComplete::Exit() {
  // Runs once the zoom is gone, so the item reappears where the effect ended.
  if (target_) target_->SetVisible(true);
  target_.reset();
}

// ---------------------------------------------------------------------------------------------
// The shop screen

void TLumessaGameScreenShop::SetOwner(IGameScreenOwner* owner) {
  TLumessaGameScreenHints::SetOwner(owner);
  // The board is found once here, and dropped in Done.
  board_ = Query<TGameBoardControlShop>(FindWidget("gameboard"));
}

void TLumessaGameScreenShop::Done() {
  board_.reset();
  TLumessaGameScreenHints::Done();
}

Ref<IUserProfile> TLumessaGameScreenShop::Profile() const {
  return CurrentProfile(Owner());
}

void TLumessaGameScreenShop::BeforeShow(const Ref<IParamCollection>& params) {
  TLumessaGameScreenHints::BeforeShow(params);
  // The level comes from the profile's "Level", and a "Level" parameter overrides it when given.
  int level = 1;
  if (Ref<IUserProfile> profile = Profile())
    level = ClampToInt(profile->GetParams()->GetValue("Level").ToInt(1));
  if (params)
    if (TVariant given = params->GetValue("Level"); !given.IsEmpty())
      level = ClampToInt(given.ToInt(level));
  // With no board, or nothing to buy, the screen closes as soon as it has been shown.
  nothingToBuy_ = !board_ || !board_->OpenShop(level);
  if (nothingToBuy_) CloseWhenShown(nullptr);
}

void TLumessaGameScreenShop::AfterShow(const Ref<IParamCollection>& params) {
  TLumessaGameScreenHints::AfterShow(params);
  Ref<IUserProfile> profile = Profile();
  if (nothingToBuy_ || !profile) return;
  // "showing_shoping_time" makes the first-visit screen appear once per profile, and only on a
  // visit where something can be bought.
  if (profile->GetParams()->GetValue("showing_shoping_time", TVariant("no")).ToString() != "no")
    return;
  profile->GetParams()->SetValue("showing_shoping_time", TVariant("yes"));
  if (Owner()) Owner()->ShowScreen("GS_ShoppingTime", NewParams());
}

void TLumessaGameScreenShop::Hide() {
  // Clearing on hide removes the items, so their pictures go back to the pools.
  if (board_) board_->ClearShop();
  TLumessaGameScreenHints::Hide();
}

void TLumessaGameScreenShop::Close() {
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), nullptr);
}

bool TLumessaGameScreenShop::HandleEvent(const Ref<IWidget>& sender, int code,
                                         const TVariant& parameter) {
  Ref<IGameScreenSlave> keep(this);
  // The hint handling of the base gets the first chance at each event.
  if (TLumessaGameScreenHints::HandleEvent(sender, code, parameter)) return true;
  if (code != kEventClick || !sender || !board_) return false;
  if (sender->GetName() == "button_bottles") {
    board_->OpenBottlesDialog();
    return true;
  }
  if (sender->GetName() == "button_done") {
    // One last offer of bottles before the day.
    if (!board_->CanStillBuyBottles() || !Owner() ||
        !Owner()->ShowScreen("GS_QueryBottlesShop", NewParams()))
      Close();
    return true;
  }
  return false;
}

void TLumessaGameScreenShop::OnChildClosed(std::string_view name,
                                           const Ref<IParamCollection>& result) {
  Ref<IGameScreenSlave> keep(this);
  TLumessaGameScreenHints::OnChildClosed(name, result);
  if (name != "GS_QueryBottlesShop") return;
  // Yes opens the bottles dialog, which also ends the offer for the next done. Any other answer
  // closes the shop.
  if (result && result->GetValue("Button").ToString() == "button_yes" && board_)
    board_->OpenBottlesDialog();
  else
    Close();
}

}  // namespace lumessa
