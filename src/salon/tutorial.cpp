/*
 * Drives the guided first day and the story screens. The tutorial board seats one client instead
 * of the usual opening. It moves a step counter on each accepted pick-up and drop, or back on a
 * failed drop, shows the step through "../states" and trades the clock against the steps. The
 * first drop at the cash desk seats the second client and closes the salon. The tutorial screen
 * finds that board when its owner is set, starts level 0 after showing, and closes once
 * "GS_TutorialComplete" closes or cannot open. The story screens show one picture or run a reveal
 * scenario.
 */
#include "salon/tutorial.h"

#include "core/log.h"
#include "core/text.h"
#include "salon/state_hash.h"
#include "shell/profiles.h"
#include "widgets/scenario.h"
#include "widgets/widget_group.h"

namespace lumessa {

namespace {

// Compares the station type's name case-insensitively; a station without a type is never the cash
// desk.
bool IsCash(const IStation* station) {
  return station && station->GetStationType() &&
         EqualsIgnoreCase(station->GetStationType()->GetName(), "cash");
}

Ref<IParamCollection> ButtonResult(const Ref<IWidget>& sender) {
  // A null sender gives an empty name rather than failing.
  return MakeParams({{"Button", TVariant(sender ? sender->GetName() : std::string())}});
}

void CloseWithButton(TGameScreen& screen, const Ref<IWidget>& sender) {
  if (IGameScreenOwner* game = screen.Owner())
    game->CloseScreen(Ref<IGameScreenSlave>(&screen), ButtonResult(sender));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tutorial's board

void TGameBoardControlTutorial::StartLevel(int level, bool replay) {
  // Reset on every start, so a replayed tutorial begins again from the first picture with nobody
  // counted.
  step_ = -1;
  seated_ = 0;
  ShowStep();
  TGameBoardControlGame::StartLevel(level, replay);
  // Only the stations the board holds once the base call returns are set here.
  for (int i = 0; i < Stations().Count(); ++i) Stations().Get(i)->SetMultiplier(0);
}

void TGameBoardControlTutorial::SetStep(int step, int clock) {
  step_ = step;
  // Example: NextStep at step 2 with 30000 left while open gives step 3 and 29000 left;
  // PreviousStep then gives step 2 and 30000 again. Before the salon opens, only the step changes.
  if (GetBoardState() == kBoardOpen) SetTimeLeft(GetTimeLeft() + clock);
  ShowStep();
}

void TGameBoardControlTutorial::ShowStep() {
  if (Ref<IWidget> states = FindWidget("../states"))
    states->SetProperty("state", TVariant(int64_t(step_)));
}

Ref<IStation> TGameBoardControlTutorial::CashStation() const {
  for (int i = 0; i < Stations().Count(); ++i)
    if (IsCash(Stations().Get(i).get())) return Stations().Get(i);
  return {};
}

bool TGameBoardControlTutorial::SeatClient() {
  Ref<IStation> place;
  // Stops at the first station of type "wait" (any case) that can accept; stations without a type
  // are skipped.
  for (int i = 0; i < Stations().Count() && !place; ++i) {
    Ref<IStation> station = Stations().Get(i);
    Ref<TStationType> type = station->GetStationType();
    if (type && EqualsIgnoreCase(type->GetName(), "wait") && station->CanAccept()) place = station;
  }
  Ref<IClient> client =
      place && GetClientManager() ? GetClientManager()->CreateNextClient() : Ref<IClient>();
  // Nothing is counted when no waiting place has room, there is no client manager, or it yields no
  // client.
  if (!client) return false;
  place->AddClient(client, false);
  AddLevelClient(client);
  ++seated_;
  return true;
}

void TGameBoardControlTutorial::OpenSalon() {
  if (!SeatClient()) {
    Log("%s: no client could be seated; the day ends", GetPath().c_str());
    // Without a first client no step could be taken, so the day ends as failed.
    EndLevel(false);
    return;
  }
  // Shows picture 0 without touching the clock; the board opens only after the cash desk is
  // barred.
  SetStep(0, 0);
  // The heroine may not go to the cash desk before she has served someone.
  if (Ref<IStation> cash = CashStation()) cash->SetMainWorkerAllowed(false);
  SetBoardState(kBoardOpen);
}

bool TGameBoardControlTutorial::PickUp(const Ref<IStation>& station) {
  // Only a pick-up the base accepts counts as a step.
  if (!TGameBoardControlGame::PickUp(station)) return false;
  NextStep();
  return true;
}

void TGameBoardControlTutorial::Drop(const Ref<IStation>& target) {
  // Holds a reference so the board outlives the calls below, even if one of them drops the last
  // other reference.
  Ref<IWidget> keep(this);
  if (GetDraggedClient()) {
    // A drop onto no station, or onto one that did not take the client, is a step back; with no
    // dragged client the steps are left alone.
    if (target && target->HasLedClient()) {
      NextStep();
      if (IsCash(target.get())) {
        // The first client at the cash desk: the second one comes in, and she is the last.
        if (seated_ == 1) {
          SeatClient();
          CloseSalon();
        }
      } else if (Ref<IStation> cash = CashStation()) {
        // Any accepted drop away from the cash desk lifts the bar; only OpenSalon sets it again.
        cash->SetMainWorkerAllowed(true);
      }
    } else {
      PreviousStep();
    }
  }
  // Runs after the step bookkeeping in every case, including when nothing is dragged.
  TGameBoardControlGame::Drop(target);
}

uint64_t TGameBoardControlTutorial::StateHash() const {
  // Folds the step and seat count into the base hash, so boards differing only in tutorial
  // progress hash differently.
  THashFold fold(TGameBoardControlGame::StateHash());
  fold.Int(step_).Int(seated_);
  return fold.Value();
}

// ---------------------------------------------------------------------------------------------
// The tutorial's screen

void TLumessaGameScreenTutorial::SetOwner(IGameScreenOwner* owner) {
  TGameScreen::SetOwner(owner);
  // Looked up on each owner change; null when "gameboard" is missing or is not a tutorial board,
  // which AfterShow then handles.
  board_ = Query<TGameBoardControlTutorial>(FindWidget("gameboard"));
}

void TLumessaGameScreenTutorial::Done() {
  // Released before the base teardown.
  board_.reset();
  TGameScreen::Done();
}

void TLumessaGameScreenTutorial::CloseSelf() {
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), MakeParams({}));
}

void TLumessaGameScreenTutorial::AfterShow(const Ref<IParamCollection>& params) {
  TGameScreen::AfterShow(params);
  if (!board_) {
    Log("%s: no tutorial board \"gameboard\"; the screen closes", GetName().c_str());
    CloseSelf();
    return;
  }
  board_->StartLevel(0, false);
}

void TLumessaGameScreenTutorial::Hide() {
  // Reset before the base hide.
  if (board_) board_->ResetForRestart();
  TGameScreen::Hide();
}

bool TLumessaGameScreenTutorial::HandleEvent(const Ref<IWidget>& sender, int code,
                                             const TVariant& parameter) {
  // Keeps the screen alive in case CloseSelf or the owner closes it during handling.
  Ref<IGameScreenSlave> keep(this);
  switch (code) {
    case kEventLevelCompleted:
    case kEventLevelFailed: {
      if (Ref<IUserProfile> profile = CurrentProfile(Owner()))
        profile->GetParams()->SetValue("showing_tutorial", TVariant("yes"));
      // When the completion screen opens, closing waits for OnChildClosed; without an owner, or
      // when it cannot open, the screen closes at once.
      if (!Owner() || !Owner()->ShowScreen("GS_TutorialComplete", MakeParams({}))) CloseSelf();
      return true;
    }
    case kEventLevelInfo:
      if (Owner()) Owner()->ShowScreen("GS_TutorialBasics", MakeParams({}));
      return true;
    default:
      return TGameScreen::HandleEvent(sender, code, parameter);
  }
}

void TLumessaGameScreenTutorial::OnChildClosed(std::string_view name,
                                               const Ref<IParamCollection>& result) {
  TGameScreen::OnChildClosed(name, result);
  if (EqualsIgnoreCase(name, "GS_TutorialComplete")) CloseSelf();
}

// ---------------------------------------------------------------------------------------------
// The story

void TLumessaGameScreenHistoryEvent::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Without params the name is empty. The match is case-sensitive, so every child is hidden unless
  // it has exactly that name, and children sharing the name all show.
  const std::string event = params ? params->GetValue("history_event").ToString() : std::string();
  Ref<IWidget> events = FindWidget("events");
  Ref<IWidgetCollection> children = events ? events->GetChildren() : nullptr;
  bool shown = false;
  for (int i = 0; children && i < children->Count(); ++i) {
    Ref<IWidget> child = children->GetByIndex(i);
    const bool match = child->GetName() == event;
    child->SetVisible(match);
    shown = shown || match;
  }
  if (!shown) Log("%s: no picture for the story event \"%s\"", GetName().c_str(), event.c_str());
}

bool TLumessaGameScreenHistoryEvent::HandleEvent(const Ref<IWidget>& sender, int code,
                                                 const TVariant& parameter) {
  // Every code but 1 is left to the base.
  if (code != 1) return TGameScreen::HandleEvent(sender, code, parameter);
  CloseWithButton(*this, sender);
  return true;
}

void TLumessaGameScreenHistory::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreenQueryDialog::BeforeShow(params);
  // Without a window nothing starts and nothing is logged; a failed start only logs, and the
  // dialog still shows.
  if (Window() && !StartScenario(*Window(), "scenario_make_visible_widgets", nullptr))
    Log("%s: no \"scenario_make_visible_widgets\"; everything shows at once", GetName().c_str());
}

bool TLumessaGameScreenFinalHistory::HandleEvent(const Ref<IWidget>& sender, int code,
                                                 const TVariant& parameter) {
  if (code != 1) return TGameScreen::HandleEvent(sender, code, parameter);
  CloseWithButton(*this, sender);
  return true;
}

}  // namespace lumessa
