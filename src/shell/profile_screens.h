// The player-profile screens every game has:
//
//   TGameScreenNewUser            "GameScreenNewUser": the player types a name ("edit_name");
//                                 OK answers {"user_name" = name}, a blank or taken name opens
//                                 "GS_QueryNotUniqueName"; opened with "Necessary" it cannot be
//                                 cancelled
//   TGameScreenUserProfiles       "GameScreenUserProfiles": "listbox_profiles" lists "Create a
//                                 new player" and every profile; OK makes the selected one
//                                 current, Delete asks through "GS_QueryDeleteProfile"
//   TGameScreenQueryDeleteProfile "GameScreenQueryDeleteProfile": the query dialog with the
//                                 profile's name in "label_user_profile_name"
//
// Profile changes are saved through the engine at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/game_screen.h"
#include "shell/profiles.h"
#include "widgets/list_box.h"

namespace lumessa {

// Screen names the profile screens open.
inline constexpr std::string_view kNewUserScreen = "GS_NewUser";
inline constexpr std::string_view kNotUniqueNameScreen = "GS_QueryNotUniqueName";
inline constexpr std::string_view kDeleteProfileScreen = "GS_QueryDeleteProfile";

// A key-down of Enter or Escape that the focused widget leaves alone. The screen base answers
// "handled" whenever a widget has the focus, which would swallow both keys behind a focused
// edit or track bar.
bool IsFreeDialogKey(TGameScreen& screen, uint32_t message, uint32_t key, uint32_t keyData);

class TGameScreenNewUser : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // Enter confirms; Escape cancels when cancelling is allowed.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;

  const std::string& GetEnteredName() const { return enteredName_; }
  bool GetCancelAllowed() const { return cancelAllowed_; }

 protected:
  // Empties the name (or takes "user_name"); "Necessary" disables "button_cancel".
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  // Closes with {"user_name" = trimmed name} when it is not blank and no profile has it.
  void Confirm();
  void Cancel();

  std::string enteredName_;
  bool cancelAllowed_ = true;
};

class TGameScreenUserProfiles : public TGameScreen {
 public:
  // Takes "listbox_profiles" and the text of its first item.
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  // The list is emptied once the screen is hidden.
  void Hide() override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // A new name becomes the current profile; a confirmed delete removes the selected one.
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

  const std::string& GetSelectedName() const { return selectedName_; }
  const Ref<IListBox>& ListBox() const { return listBox_; }

 protected:
  // "%CreateNewUser%" first, then every profile; the current one is selected.
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  Ref<IUserProfileCollection> Profiles() const;
  // The selected name becomes current and is saved; the screen closes.
  void Accept();
  void SaveProfiles() const;
  void DeleteSelectedProfile();

  Ref<IListBox> listBox_;
  std::string createNewText_;
  std::string selectedName_;
};

class TGameScreenQueryDeleteProfile : public TGameScreenQueryDialog {
 protected:
  // The query's own texts, then the name of the profile ("user_name").
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

}  // namespace lumessa
