#include "shell/main_screen.h"

#include "core/text.h"
#include "persistence/languages.h"
#include "persistence/param_collection.h"
#include "shell/profile_screens.h"
#include "shell/profiles.h"
#include "shell/standard_screens.h"
#include "widgets/literal_text.h"

namespace lumessa {

namespace {

constexpr std::string_view kMapScreen = "GS_Map";
constexpr std::string_view kHintMiniGamesScreen = "GS_HintMiniGames";

Ref<IParamCollection> OneParam(std::string_view name, const TVariant& value) {
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue(name, value);
  return params;
}

}  // namespace

bool TLumessaGameScreenMain::Welcome() {
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  Ref<IUserProfile> current = profiles ? profiles->GetCurrent() : Ref<IUserProfile>();
  if (!current) return false;
  SetMacro("username", current->GetName());
  if (Ref<IWidget> welcome = FindWidget("welcome_message"))
    // The player's name may hold "%": the text widget must show it, not expand it again.
    welcome->SetProperty("text_utf8", TVariant(LiteralText(ExpandText("%welcome%"))));
  return true;
}

void TLumessaGameScreenMain::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  Welcome();
}

void TLumessaGameScreenMain::AfterShow(const Ref<IParamCollection>& params) {
  TGameScreen::AfterShow(params);
  // Not from BeforeShow: a screen opened there would find the menu not shown yet, and the
  // menu would end up active under it.
  if (!Welcome() && Owner()) Owner()->ShowScreen(kNewUserScreen, OneParam("Necessary", true));
}

void TLumessaGameScreenMain::OnChildClosed(std::string_view name,
                                           const Ref<IParamCollection>& result) {
  TGameScreen::OnChildClosed(name, result);
  if (!Owner()) return;
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  if (EqualsIgnoreCase(name, kNewUserScreen) && result && result->Get(TVariant("user_name")) &&
      profiles) {
    // The new-user screen only answers with the name; the profile is made here, or the menu
    // would ask again and again.
    const std::string newName = result->GetValue("user_name").ToString();
    if (profiles->GetOrCreate(newName)) {
      profiles->SetCurrentByName(newName);
      profiles->Save(Owner()->GetEngine().get());
    }
  } else if (EqualsIgnoreCase(name, kMapScreen)) {
    CheckNewGames();
    Owner()->ShowScreen(kHighScoresScreen, OneParam("ShowNewRecord", "yes"));
  }
  if (!Welcome()) Owner()->ShowScreen(kNewUserScreen, OneParam("Necessary", true));
}

void TLumessaGameScreenMain::CheckNewGames() {
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  Ref<IUserProfile> current = profiles ? profiles->GetCurrent() : Ref<IUserProfile>();
  if (!current) return;
  Ref<IParamCollection> own = current->GetParams();
  const bool newGames = own->GetValue("available_vip_games").ToString() !=
                        own->GetValue("showing_vip_games").ToString();
  if (Ref<IWidget> badge = FindWidget("new_games")) badge->ShowWidget(newGames);
  if (!newGames || EqualsIgnoreCase(own->GetValue("show_hint_mini_games", "no").ToString(), "yes"))
    return;
  own->SetValue("show_hint_mini_games", "yes");
  Owner()->ShowScreen(kHintMiniGamesScreen, {});
}

}  // namespace lumessa
