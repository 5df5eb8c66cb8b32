// What a widget may ask of the game about its screens: the button actions "showgamescreen" and
// "closegamescreen". A widget reaches it as its event handler's GetScreenOwner(); the shell's
// game implements it (IGameScreenOwner refines it).
#pragma once

#include <string_view>

#include "core/params.h"
#include "widgets/widget.h"

namespace lumessa {

class IScreenNavigator : public virtual IInterface {
 public:
  // Opens a declared screen on top; false when unknown or open already.
  virtual bool ShowScreen(std::string_view name, const Ref<IParamCollection>& params) = 0;
  // Closes the open screen whose window this is, without a result; false when no open screen
  // has that window or the game refuses (only the top screen closes).
  virtual bool CloseScreenOf(const Ref<IWindow>& window) = 0;
};

}  // namespace lumessa
