/*
 * Drives the dialogs that create, pick and delete player profiles. The new-user dialog only
 * answers with a trimmed, unused name; the screen that opened it creates the profile. The profile
 * list keeps row 0 for making a new player and row i+1 for profile i, and tracks the chosen name
 * in selectedName_. On a confirmed delete it removes the profile and its row, fixes the current
 * player and saves. Enter and Escape reach these dialogs only through IsFreeDialogKey.
 */
#include "shell/profile_screens.h"

#include "core/text.h"
#include "persistence/languages.h"
#include "persistence/param_collection.h"
#include "platform/platform.h"
#include "shell/profiles.h"
#include "widgets/control.h"
#include "widgets/literal_text.h"

namespace lumessa {

namespace {

// True when params exists and holds an entry of that name; a null collection holds nothing.
bool Holds(const Ref<IParamCollection>& params, std::string_view name) {
  return params && params->Get(TVariant(name));
}

bool IsSender(const Ref<IWidget>& sender, std::string_view name) {
  return sender && EqualsIgnoreCase(sender->GetName(), name);
}

}  // namespace

bool IsFreeDialogKey(TGameScreen& screen, uint32_t message, uint32_t key, uint32_t keyData) {
  // Any other message or key is left to the screen's own handling.
  if (message != WM_KEYDOWN || (key != VK_RETURN && key != VK_ESCAPE)) return false;
  Ref<IWidget> focus = screen.GetFocus();
  // With no focused widget the key is free; otherwise it is free only when the widget declines it.
  return !focus || !focus->HandleKey(message, key, keyData);
}

// ---------------------------------------------------------------------------------------------
// TGameScreenNewUser

void TGameScreenNewUser::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // The name from an earlier showing is dropped, so a cancelled entry does not come back.
  enteredName_.clear();
  // Only the presence of "Necessary" counts, so even a false value makes the dialog uncancellable.
  cancelAllowed_ = !Holds(params, "Necessary");
  if (Ref<IWidget> cancel = FindWidget("button_cancel")) cancel->SetEnabled(cancelAllowed_);
  Ref<IWidget> edit = FindWidget("edit_name");
  if (edit) edit->SetProperty("text_utf8", TVariant(std::string()));
  if (Holds(params, "user_name")) {
    enteredName_ = params->GetValue("user_name").ToString();
    if (edit) edit->SetProperty("text_utf8", TVariant(enteredName_));
  }
}

bool TGameScreenNewUser::HandleEvent(const Ref<IWidget>& sender, int code,
                                     const TVariant& parameter) {
  if (code == kEventEditChar && IsSender(sender, "edit_name")) {
    // The name is copied on every typed character, so Confirm works from enteredName_ rather than
    // reading the widget.
    enteredName_ = sender->GetProperty("text_utf8").ToString();
    return true;
  }
  if (code == kEventClick && IsSender(sender, "button_ok")) {
    Confirm();
    return true;
  }
  if (code == kEventClick && IsSender(sender, "button_cancel")) {
    Cancel();
    return true;
  }
  return TGameScreen::HandleEvent(sender, code, parameter);
}

bool TGameScreenNewUser::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (!IsFreeDialogKey(*this, message, key, keyData))
    return TGameScreen::HandleKey(message, key, keyData);
  // Escape is swallowed even when cancelling is not allowed, so it never reaches the screen base.
  if (key == VK_RETURN)
    Confirm();
  else if (cancelAllowed_)
    Cancel();
  return true;
}

void TGameScreenNewUser::Confirm() {
  if (!Owner()) return;
  const std::string name(Trim(enteredName_));
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  // Without the profiles part no name can clash, so any non-blank name is accepted.
  if (!name.empty() && !(profiles && profiles->GetByKey(name))) {
    Ref<IParamCollection> result = NewObject<TParamCollection>();
    result->SetValue("user_name", TVariant(name));
    // Only the name is answered; whoever opened this screen makes the profile.
    Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
    return;
  }
  // A rejected name opens the notice, and this dialog is not closed.
  Owner()->ShowScreen(kNotUniqueNameScreen, {});
}

void TGameScreenNewUser::Cancel() {
  // An empty result carries no "user_name", which the openers treat as no new player.
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
}

// ---------------------------------------------------------------------------------------------
// TGameScreenUserProfiles

void TGameScreenUserProfiles::SetOwner(IGameScreenOwner* owner) {
  TGameScreen::SetOwner(owner);
  // Every later use checks listBox_, since the window may hold no such list.
  listBox_ = Query<IListBox>(FindWidget("listbox_profiles"));
  // Expanded once: the language is chosen before the game starts.
  createNewText_ = ExpandText("%CreateNewUser%");
}

void TGameScreenUserProfiles::Done() {
  listBox_.reset();
  TGameScreen::Done();
}

Ref<IUserProfileCollection> TGameScreenUserProfiles::Profiles() const {
  return GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
}

void TGameScreenUserProfiles::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  Ref<IUserProfileCollection> profiles = Profiles();
  Ref<IUserProfile> current = profiles ? profiles->GetCurrent() : Ref<IUserProfile>();
  // This is set even when there is no list, so Accept keeps the current player.
  selectedName_ = current ? current->GetName() : std::string();
  if (!listBox_) return;
  listBox_->ClearItems();
  // Row 0 is the create-new entry, so profile i sits at row i + 1.
  listBox_->AddItem(createNewText_, "");
  if (!profiles) return;
  for (int i = 0; i < profiles->Count(); ++i) {
    Ref<IUserProfile> profile = profiles->Get(TVariant(int64_t(i)));
    const std::string name = profile ? profile->GetName() : std::string();
    // Automatic item names: a profile called like an item name must still get its row, or the
    // rows would no longer match the profiles by index.
    listBox_->AddItem(name, "");
    if (!selectedName_.empty() && EqualsIgnoreCase(name, selectedName_))
      listBox_->SetSelectedIndex(i + 1);
  }
}

void TGameScreenUserProfiles::Hide() {
  TGameScreen::Hide();
  if (listBox_) listBox_->ClearItems();
}

bool TGameScreenUserProfiles::HandleEvent(const Ref<IWidget>& sender, int code,
                                          const TVariant& parameter) {
  if (IsSender(sender, "listbox_profiles") && listBox_) {
    if (code == kEventListSelect) {
      const int index = listBox_->GetSelectedIndex();
      // Row 0 opens the new-user dialog without "Necessary", so it can be cancelled. A negative
      // index changes nothing.
      if (index == 0) {
        if (Owner()) Owner()->ShowScreen(kNewUserScreen, {});
      } else if (index > 0) {
        // The row's text is the profile name, because BeforeShow added each name as its row text.
        selectedName_ = listBox_->GetItemText(TVariant(int64_t(index)));
      }
      return true;
    }
    if (code == kEventListDoubleClick) {
      Accept();
      return true;
    }
  }
  if (code == kEventClick && IsSender(sender, "button_ok")) {
    Accept();
    return true;
  }
  if (code == kEventClick && IsSender(sender, "button_cancel")) {
    if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
    return true;
  }
  if (code == kEventClick && IsSender(sender, "button_delete")) {
    // Nothing happens for row 0 or when no row is selected. The deletion itself waits for the
    // query's answer in OnChildClosed.
    if (listBox_ && listBox_->GetSelectedIndex() > 0 && Owner()) {
      Ref<IParamCollection> params = NewObject<TParamCollection>();
      params->SetValue(
          "user_name",
          TVariant(listBox_->GetItemText(TVariant(int64_t(listBox_->GetSelectedIndex())))));
      Owner()->ShowScreen(kDeleteProfileScreen, params);
    }
    return true;
  }
  return TGameScreen::HandleEvent(sender, code, parameter);
}

void TGameScreenUserProfiles::Accept() {
  if (!Owner()) return;
  if (Ref<IUserProfileCollection> profiles = Profiles()) {
    profiles->SetCurrentByName(selectedName_);
    SaveProfiles();
  }
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
}

void TGameScreenUserProfiles::SaveProfiles() const {
  Ref<IUserProfileCollection> profiles = Profiles();
  if (profiles && Owner()) profiles->Save(Owner()->GetEngine().get());
}

void TGameScreenUserProfiles::OnChildClosed(std::string_view name,
                                            const Ref<IParamCollection>& result) {
  TGameScreen::OnChildClosed(name, result);
  if (EqualsIgnoreCase(name, kNewUserScreen)) {
    if (!Holds(result, "user_name")) return;
    Ref<IUserProfileCollection> profiles = Profiles();
    const std::string newName = result->GetValue("user_name").ToString();
    // The new profile becomes current and is saved, and Accept then closes this screen too.
    if (profiles && profiles->GetOrCreate(newName)) {
      selectedName_ = newName;
      Accept();
    }
  } else if (EqualsIgnoreCase(name, kDeleteProfileScreen)) {
    // Only the "button_yes" answer deletes; any other answer, or an empty result, keeps the
    // profile.
    if (result && EqualsIgnoreCase(result->GetValue("Button").ToString(), "button_yes"))
      DeleteSelectedProfile();
  }
}

void TGameScreenUserProfiles::DeleteSelectedProfile() {
  Ref<IUserProfileCollection> profiles = Profiles();
  if (!listBox_ || !profiles) return;
  const int selected = listBox_->GetSelectedIndex();
  // Row r maps to profile r - 1. With three profiles, rows 1 to 3 are valid, and row 2 removes
  // profile 1.
  if (selected <= 0 || selected > profiles->Count()) return;
  profiles->Delete(TVariant(int64_t(selected - 1)));
  // Whatever row the list box selects after the removal is read back below.
  listBox_->DeleteItem(TVariant(int64_t(selected)));
  const int s = listBox_->GetSelectedIndex();
  if (s > 0) {
    selectedName_ = listBox_->GetItemText(TVariant(int64_t(s)));
    // The collection's Delete finds the current player again by name, so the current player is
    // empty only when the removed profile was current. The newly selected profile then takes its
    // place.
    if (!profiles->GetCurrent()) profiles->SetCurrentByName(selectedName_);
  } else {
    // The last profile went: the game cannot go on without a player.
    selectedName_.clear();
    profiles->SetCurrentByName("");
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    params->SetValue("Necessary", true);
    if (Owner()) Owner()->ShowScreen(kNewUserScreen, params);
  }
  SaveProfiles();
}

// ---------------------------------------------------------------------------------------------
// TGameScreenQueryDeleteProfile

void TGameScreenQueryDeleteProfile::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreenQueryDialog::BeforeShow(params);
  Ref<IWidget> label = FindWidget("label_user_profile_name");
  if (!label) return;
  label->SetProperty("text", TVariant(std::string()));
  // The name is doubled at each "%", so the label shows it as typed instead of expanding it.
  if (Holds(params, "user_name"))
    label->SetProperty("text_utf8",
                       TVariant(LiteralText(params->GetValue("user_name").ToString())));
}

}  // namespace lumessa
