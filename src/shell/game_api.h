// What screens and widgets see of the game, and what the game sees of a screen.
//
//   IGameScreenOwner   the game as its screens (and their widgets) call it; its named parts
//   IGamePart          a part that follows the game's life (attach, shut-down)
//   GamePart<I>        a part by name and interface
//   IGameScreenSlave   a screen as the game drives it
//   IGSCollection      the declared screens and the open stack
//   ICursor(+Collection)  the mouse cursors the game draws itself
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/params.h"
#include "engine/engine_api.h"
#include "widgets/screen_navigation.h"
#include "widgets/widget.h"

namespace lumessa {

class IGameScreenSlave;
class IGSCollection;
class ICursorCollection;

// ShowScreen and CloseScreenOf come from IScreenNavigator, what the widgets ask of the game.
class IGameScreenOwner : public virtual IScreenNavigator {
 public:
  // Stores the option (persisted names also in the options store) and applies it to the
  // engine's settings.
  virtual void SetOption(std::string_view name, std::string_view value) = 0;
  // Stores the option and updates the engine's setting when it differs.
  virtual void SetOptionValue(std::string_view name, const TVariant& value) = 0;
  // Null when unknown.
  virtual TVariant GetOption(std::string_view name) const = 0;
  virtual Ref<IEngine> GetEngine() const = 0;
  // The game itself.
  virtual Ref<IGameScreenOwner> GetScreenOwner() = 0;
  // Closes the top screen (recognised by name); false for any other screen.
  virtual bool CloseScreen(const Ref<IGameScreenSlave>& screen,
                           const Ref<IParamCollection>& result) = 0;
  virtual Ref<IGSCollection> GetScreens() const = 0;
  virtual Ref<ICursorCollection> GetCursors() const = 0;
  // Closes the splash screen when open and opens the main screen.
  virtual void GoToMain() = 0;

  // Named parts: what the subsystems keep on the game for everyone (the player files, the
  // salon's definition collections, ...), registered by the subsystem that owns them, whose
  // header names them. Screens reach them by name and interface (GamePart<I>), so the game
  // needs no getter per subsystem. Names ignore ASCII case.
  // Empty when there is none.
  virtual Ref<IInterface> GetPart(std::string_view name) const = 0;
  // Registers a part, replacing (and removing first) one of that name; an empty part removes.
  // A part implementing IGamePart is told when the game has its engine: at once when it has
  // one already.
  virtual void SetPart(std::string_view name, const Ref<IInterface>& part) = 0;
  // Nothing happens for a name that is not registered.
  virtual void RemovePart(std::string_view name) = 0;
};

// A part with a life of its own: loads its files once the game has its engine, writes them at
// shut-down. The game removes its parts when it is detached, in reverse order of registration.
class IGamePart : public virtual IInterface {
 public:
  // The game has its engine (AttachEngine, or the part was registered on an attached game).
  virtual void OnGameAttached(IGameScreenOwner& game) = 0;
  // The part is being removed (RemovePart, a replacing SetPart, or the game's Detach) while the
  // game has its engine.
  virtual void OnGameDetached(IGameScreenOwner& game) = 0;
};

// The named part as interface I; empty without a game, a part of that name, or the interface.
template <class I>
Ref<I> GamePart(const IGameScreenOwner* game, std::string_view name) {
  return game ? Query<I>(game->GetPart(name)) : Ref<I>();
}
template <class I, class G>
Ref<I> GamePart(const Ref<G>& game, std::string_view name) {
  return GamePart<I>(static_cast<const IGameScreenOwner*>(game.get()), name);
}

class IGameScreenSlave : public virtual INamedObject {
 public:
  // Registers the parts the screen provides on the game (IGameScreenOwner::SetPart). The game
  // calls it for every declared screen before it attaches any (SetOwner), so a screen may read
  // another's parts when it is attached, whatever the order the data declares them in.
  virtual void PublishParts(IGameScreenOwner* game) = 0;
  virtual void SetOwner(IGameScreenOwner* owner) = 0;
  // Shut-down: drops parameters, capture, focus and owner, detaches the window.
  virtual void Done() = 0;
  virtual void Show(const Ref<IParamCollection>& params) = 0;
  virtual void Hide() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // Does nothing while the screen is not on top.
  virtual void AdvanceTime(int dt) = 0;
  virtual void Draw(ISurface* surface) = 0;
  // The window's bounds; empty without a window.
  virtual TRect GetRect() const = 0;
  virtual void OnAppActivate(bool active) = 0;
  virtual bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) = 0;
  virtual bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) = 0;
  // A screen opened over this one has closed with that result.
  virtual void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) = 0;
  virtual Ref<IWindow> GetWindow() const = 0;
  virtual Ref<IWidget> GetWindowWidget() const = 0;
  // The dirty pass of an active (or just deactivated) screen; answers whether it is active.
  virtual bool UpdateDirty() = 0;
  // The window's visibility; true without a window.
  virtual bool IsVisible() const = 0;
  // Closed while its hide effect still plays: it keeps advancing until the effect ends.
  virtual bool IsClosing() const = 0;
};

class IGSCollection : public virtual ICollection {
 public:
  virtual Ref<IGameScreenSlave> Get(const TVariant& key) const = 0;
  virtual bool Add(const Ref<IGameScreenSlave>& screen) = 0;
};

class ICursor : public virtual INamedObject {
 public:
  virtual Ref<IWidget> GetWidget() const = 0;
  // The new widget starts hidden.
  virtual void SetWidget(const Ref<IWidget>& widget) = 0;
  virtual TPoint GetHotspot() const = 0;
  virtual void SetHotspot(TPoint hotspot) = 0;
};

class ICursorCollection : public virtual ICollection {
 public:
  virtual Ref<ICursor> Get(const TVariant& key) const = 0;
  virtual bool Add(const Ref<ICursor>& cursor) = 0;
  virtual Ref<ICursor> GetCurrentCursor() const = 0;
  // Hides the current cursor's widget and shows the named one; false when there is none.
  virtual bool SelectCursor(std::string_view name) = 0;
  // "default_cursor_name" when such a cursor exists, else the first cursor's name, else "".
  virtual std::string GetDefaultCursorName() const = 0;
};

}  // namespace lumessa
