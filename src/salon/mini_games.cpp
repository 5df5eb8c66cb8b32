/*
 * Runs the mini-games a station opens on the game board: a hearts grid (with a hover-reveal
 * variant and a tutorial version) and a volume dial. Each control finds the screen's "gameboard"
 * when it gets an owner, is started with a station through StartMiniGame, and takes clicks or
 * mouse messages. When it ends, it hides itself, reports its result to the board through
 * MiniGameFinished and raises kEventMiniGameEnded to its owner's handler; a positive result also
 * sends a heart effect flying to the station. The heroine's skill from the profile sets how many
 * hint rows the grid shows and which dial the volume game uses. Ending can wait on a closing
 * animation or on result widgets, which DoAdvanceTime polls until they are gone.
 */
#include "salon/mini_games.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/random.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"
#include "salon/tutorial.h"

namespace lumessa {

namespace {

// The board beside the control: the screen's "gameboard". Not counted: the screen holds both.
IStationOwner* FindBoard(IWidgetOwner* owner) {
  // Without an owner the ref is empty, and the cast gives null when there is no "gameboard" or it
  // is not an IStationOwner; every user checks board_ before calling it.
  Ref<IWidget> board = owner ? owner->FindWidget("gameboard") : Ref<IWidget>();
  return dynamic_cast<IStationOwner*>(board.get());
}

// The heroine's level in the station's skill ("mirel_level" + type name); 3 for "uncle".
int SkillFor(IStationOwner* board, const IStation* station) {
  if (!board) return 0;
  // The uncle test comes first, so such a level never reads the profile.
  if (Ref<ILevelDef> level = board->GetLevelDef();
      level && EqualsIgnoreCase(ParamText(*level->GetParams(), "main_worker", "main"), "uncle"))
    return 3;
  Ref<IUserProfile> profile = board->GetProfile();
  Ref<TStationType> type = station ? station->GetStationType() : Ref<TStationType>();
  if (!profile || !type) return 0;
  // The key is "mirel_level" with the station type's name appended; a missing or non-number value
  // reads as 0 through ToInt(0).
  return ClampToInt(profile->GetParams()->GetValue("mirel_level" + type->GetName()).ToInt(0));
}

bool IsUncle(IStationOwner* board) {
  // Matches SkillFor's uncle test: false without a board or level definition.
  Ref<ILevelDef> level = board ? board->GetLevelDef() : Ref<ILevelDef>();
  return level && EqualsIgnoreCase(ParamText(*level->GetParams(), "main_worker", "main"), "uncle");
}

// The station's centre relative to the widget, as the effects want it.
void RecordEffectCentre(IWidget& control, const IStation* station) {
  if (!station) return;
  const TRect s = GetScreenRect(station);
  const TRect c = GetScreenRect(&control);
  // For example, a station spanning x 100..140 on a control whose left is 60 stores 120 - 60 = 60.
  control.SetExtraParam("effect_center_x", TVariant(int64_t((s.left + s.right) / 2 - c.left)));
  control.SetExtraParam("effect_center_y", TVariant(int64_t((s.top + s.bottom) / 2 - c.top)));
}

// "add_heart" + result into the screen's scenario group, flying to the station.
void AddHeartScenario(IWidget& control, const IStation& station, int result,
                      const std::string& name) {
  Ref<IWidget> group = control.FindWidget("window:/scenario_group");
  auto* scenarios = dynamic_cast<TGroupWidget*>(group.get());
  Ref<IWidgetOwner> owner = control.GetOwner();
  if (!scenarios || !owner) return;
  const TRect c = GetScreenRect(&control);
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("name", TVariant(name));
  // Adds the control's screen corner back to the stored relative centre, undoing
  // RecordEffectCentre; a centre never recorded counts as 0.
  params->SetValue("x2", TVariant(control.GetProperty("effect_center_x").ToInt(0) + c.left));
  params->SetValue("y2", TVariant(control.GetProperty("effect_center_y").ToInt(0) + c.top));
  // The class name carries the result, so result 2 creates "add_heart2"; nothing is added when the
  // owner cannot create it.
  if (Ref<IWidget> heart = owner->CreateWidget("add_heart" + std::to_string(result), params))
    scenarios->AddChild(heart);
  (void)station;
}

void RaiseEnded(IWidget& control) {
  Ref<IWidgetOwner> owner = control.GetOwner();
  // The sender is this control and the parameter an empty collection; nothing is sent without an
  // owner or a handler.
  if (Ref<IEventHandler> handler = owner ? owner->GetEventHandler() : Ref<IEventHandler>())
    handler->HandleEvent(Ref<IWidget>(&control), kEventMiniGameEnded,
                         TVariant(Ref<IInterface>(NewObject<TParamCollection>())));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLumessaButtonControl

bool TLumessaButtonControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  // Only an enabled button clicks audibly, and the sound plays before the base handling.
  if (GetEnabled()) PlaySound("sound_buttonclick", false, 0, 0);
  return TButtonControl::OnMouseDown(point, keys, button);
}

// ---------------------------------------------------------------------------------------------
// TLumessaControlMiniGame2

const TPropertyTable& TLumessaControlMiniGame2::Properties() const {
  using G = TLumessaControlMiniGame2;
  using P = TPropertyDef<G>;
  // Built once and layered on the base table; clamping rows and cols to 0..64 bounds the grid at
  // 64 * 64 = 4096 cells.
  static const TPropertyTable table(TAppearanceEffectWdiget::Properties(),
                                    {
                                        P::Int<&G::heartsPerRows_>("bad_hearts_count", 0),
                                        P::Int<&G::rows_>("rows", 0).Clamp(0, 64),
                                        P::Int<&G::columns_>("cols", 0).Clamp(0, 64),
                                    });
  return table;
}

void TLumessaControlMiniGame2::SetOwner(IWidgetOwner* owner) {
  TAppearanceEffectWdiget::SetOwner(owner);
  board_ = FindBoard(owner);
}

void TLumessaControlMiniGame2::Detach() {
  // Holds a reference so the control outlives the releases below and the base Detach.
  Ref<IWidget> keep(this);
  station_.reset();
  panel_.reset();
  closing_.reset();
  board_ = nullptr;
  TAppearanceEffectWdiget::Detach();
}

Ref<IEventHandler> TLumessaControlMiniGame2::GetEventHandler() const {
  // The control is its own handler, so clicks from its panel's buttons reach HandleEvent first.
  return Ref<IEventHandler>(const_cast<TLumessaControlMiniGame2*>(this));
}

Ref<IScreenNavigator> TLumessaControlMiniGame2::GetScreenOwner() const {
  Ref<IWidgetOwner> owner = GetOwner();
  Ref<IEventHandler> outer = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  // Navigation goes through the owner's handler; empty without one.
  return outer ? outer->GetScreenOwner() : Ref<IScreenNavigator>();
}

bool TLumessaControlMiniGame2::HandleEvent(const Ref<IWidget>& sender, int code,
                                           const TVariant& parameter) {
  // Code 1 from a child while a panel is set: "button_ok" finishes, and a name that parses as a
  // cell index inside the grid chooses that cell; everything else goes to the owner's handler.
  if (code == 1 && sender && panel_) {
    // Finish or Choose may end the game and release this control, so it is held until the handler
    // returns.
    Ref<IWidget> keep(this);
    if (sender->GetName() == "button_ok") {
      Finish();
      return true;
    }
    if (const auto index = ParseInt(sender->GetName());
        index && *index >= 0 && *index < int64_t(grid_.size())) {
      Choose(int(*index));
      return true;
    }
  }
  Ref<IWidgetOwner> owner = GetOwner();
  Ref<IEventHandler> outer = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  return outer && outer->HandleEvent(sender, code, parameter);
}

Ref<IWidget> TLumessaControlMiniGame2::PanelChild(const std::string& name) const {
  return panel_ ? panel_->GetChild(TVariant(name)) : Ref<IWidget>();
}

bool TLumessaControlMiniGame2::IsMarked(int row, int column) const {
  // Cells are row-major: with 4 columns, row 2 column 1 is index 9. The column < columns_ test
  // keeps a column from spilling into the next row; anything outside the grid reads false.
  const int index = row * columns_ + column;
  return row >= 0 && column >= 0 && column < columns_ && index < int(grid_.size()) &&
         grid_[size_t(index)];
}

void TLumessaControlMiniGame2::ResetGrid() {
  for (int i = 0; i < rows_ * columns_; ++i) {
    if (Ref<IWidget> heart = PanelChild("heart" + std::to_string(i))) heart->SetVisible(false);
    if (Ref<IWidget> hint = PanelChild("heart_hint" + std::to_string(i))) hint->SetVisible(false);
    if (Ref<IWidget> button = CellButton(i)) button->SetEnabled(true);
  }
  if (Ref<IWidget> ok = PanelChild("button_ok")) ok->SetEnabled(false);
}

void TLumessaControlMiniGame2::StartMiniGame(const Ref<IStation>& station, std::string_view type) {
  // This first reset runs while panel_ is still the previous panel, clearing its hearts and hints
  // before it is hidden.
  ResetGrid();
  station_ = station;
  closing_.reset();
  // The panel named after the game's type, among the "grid_panels" (or the control's children).
  Ref<IWidget> container = GetChild(TVariant("grid_panels"));
  Ref<IWidgetCollection> panels = container ? container->GetChildren() : GetChildren();
  panel_.reset();
  for (int i = 0; panels && i < panels->Count(); ++i) {
    Ref<IWidget> panel = panels->GetByIndex(i);
    const bool chosen = EqualsIgnoreCase(panel->GetName(), type);
    panel->SetVisible(chosen);
    if (chosen) panel_ = panel;
  }
  // When no panel has the type's name the first is shown; with no panels, panel_ stays empty and
  // clicks are passed on.
  if (!panel_ && panels && panels->Count() > 0) {
    panel_ = panels->GetByIndex(0);
    panel_->SetVisible(true);
  }
  // The second reset clears the newly chosen panel.
  ResetGrid();
  SetUp();
  RecordEffectCentre(*this, station.get());
  ShowWidget(true);
}

void TLumessaControlMiniGame2::SetUp() {
  // The grid starts empty and found_ at 0 even when no panel or no columns stop the setup below.
  grid_.assign(size_t(rows_ * columns_), false);
  found_ = 0;
  auto* panel = dynamic_cast<TGroupWidget*>(panel_.get());
  if (!panel || columns_ <= 0) return;
  // Hearts of an earlier game go; each game hides its own.
  for (int i = 0; i < rows_ * columns_; ++i)
    if (Ref<IWidget> old = PanelChild("heart" + std::to_string(i)))
      panel->Children().Remove(old.get());
  // Hearts are placed only when "bad_hearts_count" equals "rows": one per row, at
  // HeartColumn(row). Otherwise no cell is marked and no choice scores.
  if (heartsPerRows_ == rows_)
    for (int row = 0; row < rows_; ++row) {
      const int index = row * columns_ + HeartColumn(row);
      grid_[size_t(index)] = true;
      const std::string name = "heart" + std::to_string(index);
      Ref<IParamCollection> params = NewObject<TParamCollection>();
      params->SetValue("name", TVariant(name));
      if (Ref<IWidget> heart = panel->CreateWidget(name, params)) {
        // Each variant decides through HeartsStartVisible whether its hearts show from the start.
        heart->SetVisible(HeartsStartVisible());
        panel->AddChild(heart);
      }
    }
  // Hints on as many distinct random rows as the heroine's skill gives.
  std::vector<int> rows(size_t(std::max(rows_, 0)));
  std::iota(rows.begin(), rows.end(), 0);
  // The count of hint rows is the skill clamped to 0..rows, so skill 0 shows none.
  const int hints = std::clamp(SkillFor(board_, station_.get()), 0, rows_);
  for (int k = 0; k < hints; ++k) {
    // A partial shuffle: step k swaps a row picked with NextInt(rows_ - k) from place k onward
    // into place k, so hinted rows never repeat. With 3 rows and skill 2, two different rows get
    // hints.
    std::swap(rows[size_t(k)], rows[size_t(k + ProgramRandom().NextInt(rows_ - k))]);
    // The hint shown is the one over the row's marked cell, i.e. its heart.
    for (int column = 0; column < columns_; ++column)
      if (IsMarked(rows[size_t(k)], column))
        if (Ref<IWidget> hint =
                PanelChild("heart_hint" + std::to_string(rows[size_t(k)] * columns_ + column)))
          hint->SetVisible(true);
  }
}

int TLumessaControlMiniGame2::HeartColumn(int) {
  // The tutorial overrides this to pin the first row's heart.
  return int(ProgramRandom().NextInt(columns_));
}

void TLumessaControlMiniGame2::Choose(int index) {
  // A choice locks its row: every cell is disabled, then the chosen one re-enabled, so each row
  // takes one choice and the enabled cells are what CountResult counts.
  const int row = index / columns_;
  for (int column = 0; column < columns_; ++column)
    if (Ref<IWidget> button = CellButton(row * columns_ + column)) button->SetEnabled(false);
  if (Ref<IWidget> chosen = CellButton(index)) chosen->SetEnabled(true);
  if (grid_[size_t(index)]) {
    ++found_;
    PlaySound("sound_choice_good", false, 0, 0);
    if (Ref<IWidget> heart = PanelChild("heart" + std::to_string(index))) heart->SetVisible(true);
    // The third heart ends the game at once; otherwise OK is enabled so the player may stop early.
    if (found_ == 3) {
      Finish();
      return;
    }
  } else {
    PlaySound("sound_choice_bad", false, 0, 0);
  }
  if (Ref<IWidget> ok = PanelChild("button_ok")) ok->SetEnabled(true);
}

int TLumessaControlMiniGame2::CountResult(bool disableAll) {
  int count = 0;
  for (int i = 0; i < int(grid_.size()); ++i) {
    Ref<IWidget> button = CellButton(i);
    // Counts marked cells whose buttons are still enabled; with disableAll each button is also
    // disabled as it is passed.
    if (grid_[size_t(i)] && button && button->GetEnabled()) ++count;
    if (disableAll && button) button->SetEnabled(false);
  }
  // One is taken off: three counted cells give 2, one gives 0, none gives -1.
  return count - 1;
}

void TLumessaControlMiniGame2::Finish() {
  const int result = CountResult(false);
  // Only a positive result makes an effect; the effect's name is the first client's name plus its
  // current wish, empty without a client.
  if (result > 0 && station_) {
    int effect = result;
    Ref<IClient> client = station_->GetFirstClient();
    const std::string name = client ? client->GetName() + client->GetCurrentWish() : "";
    // A result of 2 also puts a "minigame_value_effect" of value 1 at the station's anchor, and
    // the heart flies as result 1.
    if (result == 2) {
      Ref<IWidget> group = FindWidget("window:/scenario_group");
      auto* scenarios = dynamic_cast<TGroupWidget*>(group.get());
      Ref<IParamCollection> params = NewObject<TParamCollection>();
      params->SetValue("name", TVariant(name));
      params->SetValue("anchor_left", TVariant(int64_t(RoundCoord(station_->GetAnchorLeft()))));
      params->SetValue("anchor_top", TVariant(int64_t(RoundCoord(station_->GetAnchorTop()))));
      params->SetValue("value", TVariant(int64_t(1)));
      if (scenarios && GetOwner())
        if (Ref<IWidget> value = GetOwner()->CreateWidget("minigame_value_effect", params))
          scenarios->AddChild(value);
      effect = 1;
    }
    AddHeartScenario(*this, *station_, effect, name);
  }
  // With a "closing_animation" the end waits: it is shown and restarted, and DoAdvanceTime calls
  // End once it dies, hides or pauses. Without one the game ends now.
  closing_ = PanelChild("closing_animation");
  if (closing_) {
    closing_->SetVisible(true);
    closing_->Restart();
    return;
  }
  End();
}

void TLumessaControlMiniGame2::End() {
  Ref<IWidget> keep(this);
  // Recounting with disableAll leaves no cell clickable while the board handles the result.
  const int result = CountResult(true);
  ResetGrid();
  closing_.reset();
  SetVisible(false);
  if (board_) board_->MiniGameFinished(result);
  // The station is released before the event, so a handler that starts a new game begins from a
  // cleared control.
  station_.reset();
  RaiseEnded(*this);
}

void TLumessaControlMiniGame2::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TAppearanceEffectWdiget::DoAdvanceTime(dt);
  // A closing animation ends the game once it is gone, hidden or has stopped.
  if (closing_ && (closing_->GetDead() || !closing_->GetVisible() || closing_->GetPaused())) End();
}

// ---------------------------------------------------------------------------------------------
// Variants

void TLumessaControlMiniGame2_2::Choose(int index) {
  // The chosen cell's hint is taken before the base choice and marked dead after it, so a played
  // cell's hint goes away.
  Ref<IWidget> hint = PanelChild("heart_hint" + std::to_string(index));
  TLumessaControlMiniGame2::Choose(index);
  if (hint) hint->SetDead(true);
}

void TLumessaControlMiniGame2_2_2::DoAdvanceTime(int dt) {
  TLumessaControlMiniGame2_2::DoAdvanceTime(dt);
  Ref<IEngine> engine = GetEngine();
  if (!panel_ || !engine || !GetVisible()) return;
  // The cursor is read in the panel's coordinates, the same as the cell buttons.
  const TPoint mouse = panel_->ScreenToLocal(engine->GetCursorPos());
  int hovered = -1;
  // The first enabled, mouse-taking cell under the cursor is the hovered one; -1 when there is
  // none.
  for (int i = 0; i < int(grid_.size()) && hovered < 0; ++i)
    if (Ref<IWidget> button = CellButton(i); button && button->GetEnabled() &&
                                             button->GetMouseStop() &&
                                             button->ContainsPoint(mouse, false))
      hovered = i;
  auto heartOf = [&](int cell) {
    return cell >= 0 ? PanelChild("heart" + std::to_string(cell)) : Ref<IWidget>();
  };
  // Moving to another cell hides the old cell's heart, shows the new one's if it has one, and
  // restarts the rest timer there.
  if (hovered != hoveredCell_) {
    if (Ref<IWidget> old = heartOf(hoveredCell_)) old->SetVisible(false);
    if (Ref<IWidget> now = heartOf(hovered)) now->SetVisible(true);
    hoveredCell_ = hovered;
    restPoint_ = mouse;
    restTime_ = 0;
    return;
  }
  const int64_t dx = mouse.x - restPoint_.x, dy = mouse.y - restPoint_.y;
  // Staying within a squared distance of 18 (dx 3, dy 3 still counts) is resting; once the rest
  // adds up past 49 the heart shows. Moving further resets the rest point.
  if (dx * dx + dy * dy <= 18) {
    restTime_ += dt;
    if (restTime_ > 49)
      if (Ref<IWidget> heart = heartOf(hovered)) heart->SetVisible(true);
  } else {
    restPoint_ = mouse;
    restTime_ = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// The tutorial's hearts game

int TLumessaControlMiniGame2Tutorial::HeartColumn(int row) {
  // The first row's heart is always in column 0, so the tutorial's first cell is known.
  return row == 0 ? 0 : TLumessaControlMiniGame2_2_2::HeartColumn(row);
}

void TLumessaControlMiniGame2Tutorial::SetUp() {
  TLumessaControlMiniGame2_2_2::SetUp();
  // The first row is played alone until its heart is found.
  SetCellsTakeMouse(false);
}

void TLumessaControlMiniGame2Tutorial::SetCellsTakeMouse(bool all) {
  for (int i = 0; i < rows_ * columns_; ++i)
    if (Ref<IWidget> button = CellButton(i)) button->SetMouseStop(all || i < columns_);
}

void TLumessaControlMiniGame2Tutorial::Choose(int index) {
  Ref<IWidget> keep(this);
  // Told before the choice takes effect: a third heart ends the game at once.
  auto* tutorial = dynamic_cast<IGameBoardControlTutorial*>(board_);
  // found is the count after this choice. Only a heart moves the tutorial on: the first heart
  // opens every row and takes one step, and the last row's heart takes another (with one row, both
  // happen).
  const int found = found_ + (grid_[size_t(index)] ? 1 : 0);
  if (tutorial && found != found_) {
    if (found == 1) {
      SetCellsTakeMouse(true);
      tutorial->NextStep();
    }
    if (found == rows_) tutorial->NextStep();
  }
  TLumessaControlMiniGame2_2_2::Choose(index);
  // The base enables OK after any choice; here it is enabled only once every row's heart is found,
  // and left alone when the game has ended or is closing.
  if (GetVisible() && !closing_)
    if (Ref<IWidget> ok = PanelChild("button_ok")) ok->SetEnabled(found_ >= rows_);
}

// ---------------------------------------------------------------------------------------------
// TLumessaControlMiniGameVolume

void TLumessaControlMiniGameVolume::SetOwner(IWidgetOwner* owner) {
  TAppearanceEffectWdiget::SetOwner(owner);
  board_ = FindBoard(owner);
}

void TLumessaControlMiniGameVolume::Detach() {
  Ref<IWidget> keep(this);
  station_.reset();
  board_ = nullptr;
  TAppearanceEffectWdiget::Detach();
}

int TLumessaControlMiniGameVolume::ResultFor(int mode, int degrees) {
  // Angles outside 1..360, including 0, score 0.
  if (degrees <= 0 || degrees > 360) return 0;
  // The upper ends of the "0" and "-1" arcs by mode; the rest of the dial is "1".
  static constexpr int kZeroEnd[4] = {120, 120, 60, 60};
  static constexpr int kMinusEnd[4] = {239, 179, 119, 119};
  // An out-of-range mode is clamped. With mode 1, 1..120 gives 0, 121..179 gives -1 and 180..360
  // gives 1.
  const int m = std::clamp(mode, 0, 3);
  if (degrees <= kZeroEnd[m]) return 0;
  if (degrees <= kMinusEnd[m]) return -1;
  return 1;
}

void TLumessaControlMiniGameVolume::StartMiniGame(const Ref<IStation>& station, std::string_view) {
  station_ = station;
  const bool uncle = IsUncle(board_);
  // A level whose main worker is uncle forces mode 3 and "circle_uncle"; otherwise the skill
  // clamped to 0..3 picks "circle_<mode>". Only the matching child of "circles" stays visible.
  mode_ = uncle ? 3 : std::clamp(SkillFor(board_, station.get()), 0, 3);
  const std::string circle = uncle ? "circle_uncle" : "circle_" + std::to_string(mode_);
  if (Ref<IWidget> circles = GetChild(TVariant("circles")))
    for (int i = 0; i < circles->GetChildren()->Count(); ++i)
      if (Ref<IWidget> child = circles->GetChildren()->GetByIndex(i))
        child->SetVisible(EqualsIgnoreCase(child->GetName(), circle));
  RecordEffectCentre(*this, station.get());
  // The hand restarts so each game spins from its start, and the result, the waiting list and the
  // stop flag are cleared.
  if (Ref<IWidget> hand = GetChild(TVariant("hand"))) hand->Restart();
  result_ = 0;
  pending_.clear();
  stopped_ = false;
  ShowWidget(true);
}

bool TLumessaControlMiniGameVolume::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  // For those three message codes, a point inside the circle of "circles" (radius half its width,
  // centred on its bounds, taken relative to the control's anchor) stops the hand. Other points
  // and messages go to the base.
  if (!stopped_ && GetVisible() && (message == 513 || message == 516 || message == 519)) {
    if (Ref<IWidget> circles = GetChild(TVariant("circles"))) {
      const TRect b = circles->GetBounds();
      const TPoint local{point.x - RoundCoord(GetAnchorLeft()),
                         point.y - RoundCoord(GetAnchorTop())};
      const double r = b.Width() / 2.0;
      const double dx = local.x - (b.left + b.Width() / 2.0);
      const double dy = local.y - (b.top + b.Height() / 2.0);
      if (dx * dx + dy * dy <= r * r) {
        Stop();
        return true;
      }
    }
  }
  return TAppearanceEffectWdiget::HandleMouse(message, point, keys);
}

void TLumessaControlMiniGameVolume::HandleMessage(int code, const TVariant& data) {
  // Message code 1 also stops the dial; other codes go to the owner's handler with this control as
  // sender.
  if (code == 1) {
    Stop();
    return;
  }
  Ref<IWidgetOwner> owner = GetOwner();
  if (Ref<IEventHandler> handler = owner ? owner->GetEventHandler() : Ref<IEventHandler>())
    handler->HandleEvent(Ref<IWidget>(this), code, data);
}

void TLumessaControlMiniGameVolume::Stop() {
  // A second stop is ignored, so the result is fixed once.
  if (stopped_) return;
  stopped_ = true;
  Ref<IWidget> hand = GetChild(TVariant("hand"));
  if (hand) hand->Pause();
  const double angle = hand ? hand->GetProperty("angle").ToFloat(0) : 0;
  // The angle's size is rounded half to even: -200.5 gives 200, which scores -1 in mode 0. A
  // non-finite angle, or one of a million or more, scores 0.
  result_ = std::isfinite(angle) && std::abs(angle) < 1e6
                ? ResultFor(mode_, ClampToInt(RoundHalfEven(std::abs(angle))))
                : 0;
  Ref<IWidget> group = GetChild(TVariant("scenario_group"));
  auto* scenarios = dynamic_cast<TGroupWidget*>(group.get());
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  // The text key follows result + 1: -1 gives "%volume_result0%", 0 gives 1, 1 gives 2.
  params->SetValue("text", TVariant("%volume_result" + std::to_string(result_ + 1) + "%"));
  if (Ref<IWidget> shown = scenarios ? CreateWidget("minigame_result", params) : nullptr) {
    scenarios->AddChild(shown);
    // pending_ lists the shown widgets' names, each followed by ';'. DoAdvanceTime ends the game
    // once they have died or left the group.
    pending_ += shown->GetName() + ";";
  }
  // Nothing to wait for: the game ends at once.
  if (pending_.empty()) End();
}

void TLumessaControlMiniGameVolume::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TAppearanceEffectWdiget::DoAdvanceTime(dt);
  if (pending_.empty()) return;
  Ref<IWidget> group = GetChild(TVariant("scenario_group"));
  std::string still;
  // The list is rebuilt from the names whose widget is still in the group and alive.
  for (const std::string& name : SplitParamList(pending_, ';'))
    if (Ref<IWidget> w = group ? group->GetChild(TVariant(name)) : nullptr; w && !w->GetDead())
      still += name + ";";
  pending_ = still;
  if (pending_.empty()) End();
}

void TLumessaControlMiniGameVolume::End() {
  Ref<IWidget> keep(this);
  SetVisible(false);
  // Only a positive result flies a heart, named after the station; the board is told the result
  // even when it is 0 or -1.
  if (result_ > 0 && station_) AddHeartScenario(*this, *station_, result_, station_->GetName());
  if (board_) board_->MiniGameFinished(result_);
  station_.reset();
  RaiseEnded(*this);
}

}  // namespace lumessa
