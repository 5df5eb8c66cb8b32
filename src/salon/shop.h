// The shop between levels: the current salon shown as a board on which every station, tool and
// worker the player may own is an item; hovering one describes it, clicking opens the upgrade
// dialog, buying raises its level in the player's store. A second dialog sells bottles.
//
//   IShopBoard                               what the screen and the dialogs ask of the board
//   TGameBoardControlShop                    "GameBoardControlShop": the board, its price list
//                                            (element "shop_items"), items and recommendation
//   TShopItemWidget                          "shop_item": one item; its pictures come from the
//                                            board's pools ("ShopItem", "ShopItemContour")
//   TLumessaControlUpgrade                   "lumessa_control_upgrade": the upgrade dialog
//   TLumessaControlBottleShop                "lumessa_control_bottle_shop": the bottles dialog
//   TLumessaStateScenarioShopBuyingComplete  "scenario_shop_buying_complete": the bought item
//                                            zooms out of itself and sparkles
//   TLumessaGameScreenShop                   "LumessaGameScreenShop" ("GS_Shop")
//
// The price list is an item store whose items are named by the owned level ("0", "1", ...):
// the price of the next level is its "cost". Everything bought goes to the profile at once.
#pragma once

#include <array>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "math/path_graph.h"
#include "salon/game_board.h"
#include "salon/salon_screens.h"
#include "widgets/scenario.h"

namespace lumessa {

class TShopItemWidget;

class IShopBoard : public virtual IInterface {
 public:
  // After the bottles dialog: money to the profile, the store saved, back to browsing, the
  // bottles drawn anew.
  virtual void RefreshAfterBottles() = 0;
  virtual void OpenBottlesDialog() = 0;
  // Buys the selected item when asked (and the money suffices); back to browsing.
  virtual void CloseUpgradeDialog(bool buy) = 0;
  // Shows the level's salon with its items; true when something can be bought.
  virtual bool OpenShop(int level) = 0;
  virtual void ClearShop() = 0;
  virtual void SetMoney(int amount) = 0;
  virtual int GetMoney() const = 0;
  // The bottles dialog was not opened in this visit and a bottle can be bought.
  virtual bool CanStillBuyBottles() const = 0;
};

// What the board opens its dialogs with.
class IShopDialog : public virtual IInterface {
 public:
  virtual void OpenDialog(const Ref<IParamCollection>& params) = 0;
};

// Board modes.
enum TShopMode : uint8_t { kShopBrowsing = 0, kShopUpgradeDialog = 1, kShopBottlesDialog = 2 };

class TGameBoardControlShop : public TGameBoardControlBase, public virtual IShopBoard {
 public:
  void Initialize() override;
  void Detach() override;

  // IShopBoard
  void RefreshAfterBottles() override;
  void OpenBottlesDialog() override;
  void CloseUpgradeDialog(bool buy) override;
  bool OpenShop(int level) override;
  void ClearShop() override;
  void SetMoney(int amount) override;
  int GetMoney() const override { return GetLevelMoney(); }
  bool CanStillBuyBottles() const override;

  // IStationOwner: the shop plays no day, so the level controller's part does nothing; starting
  // a level opens the shop on it.
  void SendEveryoneToPay() override {}
  void TrimToExpertMoney() override {}
  void StartLevel(int level, bool replay) override;
  void OpenMiniGame(const Ref<IStation>&, std::string_view) override {}
  void MiniGameFinished(int) override {}
  std::string GetVipRecord() const override { return {}; }
  void ResetForRestart() override {}
  void SaveState(const Ref<IParamCollection>&) override {}
  void ApplyDay(std::string_view) override {}
  void TakePayment(const Ref<IClient>&, bool) override {}

  // A click on the hovered item opens its upgrade dialog.
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;

  // The price of the level after `owned` of (group, type); 0 when the list has none.
  int Price(std::string_view group, std::string_view type, int owned) const;
  // Bottles owned are fewer than the minibar holds and the cheaper bottle is affordable.
  bool BottlesCanBeBought() const;
  uint8_t GetMode() const { return mode_; }
  int GetBottleCapacity() const { return bottleCapacity_; }
  const std::vector<Ref<TShopItemWidget>>& Upgradable() const { return upgradable_; }
  const Ref<TShopItemWidget>& GetRecommended() const { return recommended_; }
  const Ref<TShopItemWidget>& GetHovered() const { return hovered_; }
  const Ref<TShopItemWidget>& GetBottlesItem() const { return bottlesItem_; }
  // The board's item of (group, type, item); none when it was not built.
  Ref<TShopItemWidget> FindItem(std::string_view group, std::string_view type,
                                std::string_view item) const;
  const Ref<IGroupsStorage>& GetPriceList() const { return priceList_; }
  bool AnyAffordable() const { return anyAffordable_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The shop's items, once the salon's fixed widgets stand.
  void SetUpLevel() override;
  // Browsing: the item under the mouse is hovered and described.
  void DoAdvanceTime(int dt) override;

 private:
  Ref<TShopItemWidget> CreateShopItem(std::string_view group, std::string_view type,
                                      std::string_view item);
  void PlaceRecommendation();
  void Hover(const Ref<TShopItemWidget>& item);
  void Describe(const TShopItemWidget& item);
  void ClickItem();
  void Purchase();
  void DrawBottles();
  void SetBottleCapacity(int capacity);
  void UpdateButtons();
  void ShowDialogs(bool upgrade, bool bottles);
  int ProfileInt(std::string_view key, int fallback) const;
  void SetProfileInt(std::string_view key, int value);
  // The mouse in the space of the board's children.
  TPoint MouseInBoard() const;

  Ref<TShopItemWidget> selected_;
  Ref<TShopItemWidget> hovered_;
  Ref<IGroupsStorage> priceList_;
  std::vector<Ref<TShopItemWidget>> upgradable_;
  Ref<IWidget> upgradeDialog_;
  Ref<IWidget> bottlesDialog_;
  uint8_t mode_ = kShopBrowsing;
  Ref<TShopItemWidget> recommended_;
  int bestRecommend_ = INT32_MAX;
  Ref<TShopItemWidget> bottlesItem_;
  int bottleCapacity_ = 0;
  bool anyAffordable_ = false;
  bool bottlesDialogOpened_ = false;
  int bottleNumber_ = 0;
  // Where the bottles stand on the bottles item's picture: "bottle_one" + k, "bottle_all" + k.
  Ref<TSpotCollection> spots_;
};

class TShopItemWidget : public TVisualGroupWidget {
 public:
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  // On the contour (relative to the item's anchor) when the item has one.
  bool ContainsPoint(TPoint point, bool ignoreVisibility) override;

  const std::string& GetGroupName() const { return group_; }
  const std::string& GetItemTypeName() const { return type_; }
  const std::string& GetItemName() const { return item_; }
  int GetUpgradeLevel() const { return level_; }
  int GetMaxUpgradeLevel() const { return maxLevel_; }
  int GetCost() const { return cost_; }
  bool GetMouseOver() const { return mouseOver_; }
  void SetMouseOver(bool over);
  // 1 when the money is below the cost; handed to the price label.
  void SetState(int state);
  int GetState() const { return state_; }
  // The inner picture; none before it is attached or when the pool has none.
  const Ref<IWidget>& GetPicture() const { return picture_; }
  // The level whose picture shows: the next one while hovered (when there is one).
  int ShownLevel() const;

  const TPropertyTable& Properties() const override;

 private:
  std::string Filter(int level) const;
  std::string ContourFilter() const;
  // Takes the picture of the shown level from the pools, giving the old one back.
  void UpdatePicture();
  void ReturnPictures();

  std::string group_;
  std::string type_;
  std::string item_;
  int level_ = 0;
  int maxLevel_ = 1;
  int cost_ = 0;
  int state_ = 0;
  bool mouseOver_ = false;
  Ref<IWidget> picture_;
  int pictureLevel_ = -1;
  Ref<IWidget> contour_;
  // Not counted: the board that owns this item and lends it the pictures.
  IStationOwner* pools_ = nullptr;
};

// The dialogs' common part: their buttons report here; the board is the sibling "gameboard".
class TShopDialogControl : public TControlWidget,
                           public virtual IShopDialog,
                           public virtual IEventHandler {
 public:
  Ref<IEventHandler> GetEventHandler() const override;
  Ref<IEngine> GetEngine() const override { return TControlWidget::GetEngine(); }
  Ref<IScreenNavigator> GetScreenOwner() const override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // A click from one of the dialog's own widgets; false passes it on to the screen.
  virtual bool OnClick(const std::string& name) = 0;
  Ref<IShopBoard> Board() const;
  Ref<IUserProfile> Profile() const;
  void SetText(std::string_view child, const std::string& text) const;
  void Show(std::string_view child, bool show) const;
  void Enable(std::string_view child, bool enable) const;
  // To the screen's event handler (hints).
  void RaiseToScreen(int code, const Ref<IParamCollection>& params);
};

class TLumessaControlUpgrade : public TShopDialogControl {
 public:
  void OpenDialog(const Ref<IParamCollection>& params) override;
  bool IsInsufficient() const { return insufficient_; }

 protected:
  bool OnClick(const std::string& name) override;

 private:
  bool insufficient_ = true;
};

class TLumessaControlBottleShop : public TShopDialogControl {
 public:
  void OpenDialog(const Ref<IParamCollection>& params) override;
  int GetCount(int type) const { return counts_[type == 0 ? 0 : 1]; }
  int GetCapacity() const { return capacity_; }
  // The bottle in each place from the top, by "bottle_type" (-1 for an empty place).
  std::vector<int> PlacedKinds() const;
  // The plus and minus buttons (kind 0 one client, 1 all clients).
  void Add(int kind);
  void Remove(int kind);
  void Close();

  const TPropertyTable& Properties() const override;

 protected:
  bool OnClick(const std::string& name) override;

 private:
  Ref<TGroupWidget> Places() const;
  Ref<IWidget> NewBottle(int kind);
  void UpdateControls();

  std::array<int, 2> counts_{};
  std::array<int, 2> prices_{};
  int capacity_ = 0;
  int placeHeight_ = 60;
  int bottleNumber_ = 0;
};

class TLumessaStateScenarioShopBuyingComplete : public TStateScenario {
 public:
  TLumessaStateScenarioShopBuyingComplete();
  const TPropertyTable& Properties() const override;
  void ClearReferences() override;

 private:
  void Enter();
  void Exit();

  std::string widgetName_;
  Ref<IWidget> target_;
};

class TLumessaGameScreenShop : public TLumessaGameScreenHints {
 public:
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  void Hide() override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;
  const Ref<TGameBoardControlShop>& GetBoard() const { return board_; }

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  void Close();
  Ref<IUserProfile> Profile() const;

  Ref<TGameBoardControlShop> board_;
  bool nothingToBuy_ = false;
};

}  // namespace lumessa
