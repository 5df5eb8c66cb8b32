// Stand-ins for what the widget tree talks to, shared by the widget tests and the widget
// benchmark: a small engine (resources, surfaces, sounds and channels, no devices), the top of
// the owner chain (a screen that records the invalidated rectangles and is the window "window:"
// paths reach), image and font resources made in memory, and sounds.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine_api.h"
#include "math/function.h"
#include "persistence/persist_object.h"
#include "persistence/xml_storage.h"
#include "widgets/abstract_widget.h"
#include "widgets/widget_classes.h"

namespace lumessa::test {

// Each set of classes is probed by one class name it defines and is registered only when that name
// has no constructor yet. Once registration has succeeded, later calls from other tests do
// nothing.
inline void EnsureWidgetClasses() {
  if (!FindObjectClass("function_sum").construct) RegisterMathClasses();
  if (!FindObjectClass("group_widget").construct) RegisterWidgetClasses();
}

// ---------------------------------------------------------------------------------------------
// Resources

class TFakeResourceBase : public TNamedObject, public virtual IResource {
 public:
  // Every resource call either answers with nothing or is ignored. A fake resource therefore never
  // loads, unloads, joins a group or gets an owner, and its content is fixed when it is built.
  std::string GetGroup() const override { return {}; }
  void SetGroup(std::string_view) override {}
  void Load() override {}
  void Unload() override {}
  void SetOwner(IResourceOwner*) override {}
  void ReleaseResource() override {}
};

// Reports the size of the surface it wraps and hands that surface out as its picture.
class TFakeImage : public TFakeResourceBase, public virtual IImageResource {
 public:
  explicit TFakeImage(Ref<ISurface> surface) : surface_(std::move(surface)) {}
  // A null surface gives a 0 by 0 image rather than a failure.
  int GetWidth() override { return surface_ ? surface_->GetWidth() : 0; }
  int GetHeight() override { return surface_ ? surface_->GetHeight() : 0; }
  Ref<ISurface> GetSurface() override { return surface_; }

 private:
  Ref<ISurface> surface_;
};

// A glyph described only by numbers: its code, its rectangle in the font surface and its two
// bearings.
class TFakeSymbol : public TNamedObject, public virtual ISymbol {
 public:
  TFakeSymbol(int code, TRect rect, int wleft, int wright)
      : code_(code), rect_(rect), wleft_(wleft), wright_(wright) {}
  int GetCode() const override { return code_; }
  void SetCode(int code) override { code_ = code; }
  TRect GetRect() const override { return rect_; }
  void SetRect(const TRect& rect) override { rect_ = rect; }
  // Width and height are read off the rectangle, so SetRect changes them as well.
  int GetWidth() const override { return rect_.Width(); }
  int GetHeight() const override { return rect_.Height(); }
  int GetLeftBearing() const override { return wleft_; }
  int GetRightBearing() const override { return wright_; }

 private:
  int code_;
  TRect rect_;
  int wleft_, wright_;
};

// A font whose glyphs are opaque blocks cut from one surface, one column of it per glyph.
class TFakeFont : public TFakeResourceBase, public virtual IFontResource {
 public:
  // Every pixel of the 256 by 64 surface gets the colour, so any rectangle a glyph cuts out is one
  // solid block of it. The default colour is white with full alpha.
  TFakeFont(int lineHeight, uint32_t color = 0xFFFFFFFF)
      : lineHeight_(lineHeight), surface_(MakeSurface(256, 64, true)) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 256; ++x) surface_->SetPixel(x, y, color);
  }
  // A glyph of that size at its own place in the font surface.
  void AddGlyph(char c, int width, int height, int wleft = 0, int wright = 0) {
    // The char is passed on as a one-byte string, so it keys the same entry the string overload
    // would give that byte.
    AddGlyph(std::string_view(&c, 1), width, height, wleft, wright);
  }
  // The same for a character given in UTF-8.
  void AddGlyph(std::string_view utf8, int width, int height, int wleft = 0, int wright = 0) {
    // Glyphs are laid side by side from x 0, in the order added, each at the top of the surface.
    // For example, AddGlyph('A', 4, 6) then AddGlyph(' ', 2, 6) gives A the columns 0 to 3 and the
    // space the columns 4 and 5.
    TRect rect = RectOfSize(next_, 0, width, height);
    next_ += width;
    // The whole UTF-8 text is the key, and its first byte read as unsigned is the code, so the
    // text must not be empty. Adding the same text again replaces the symbol, while the columns
    // the earlier one took stay used.
    symbols_[std::string(utf8)] =
        MakeRef<TFakeSymbol>(int(uint8_t(utf8.front())), rect, wleft, wright);
  }
  int GetWidth() override { return surface_->GetWidth(); }
  int GetHeight() override { return surface_->GetHeight(); }
  Ref<ISurface> GetSurface() override { return surface_; }
  int GetLineHeight() override { return lineHeight_; }
  // Lookup is by the exact text; any text not added answers a null symbol.
  Ref<ISymbol> GetSymbol(std::string_view text) override {
    auto it = symbols_.find(std::string(text));
    return it == symbols_.end() ? Ref<ISymbol>() : Ref<ISymbol>(it->second);
  }

 private:
  int lineHeight_;
  Ref<TSurface> surface_;
  std::map<std::string, Ref<TFakeSymbol>, std::less<>> symbols_;
  // Left edge of the next glyph's rectangle; it only grows.
  int next_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Sounds

class TFakeSound : public TPropertyObject, public virtual ISound {
 public:
  // The resource name is the sound's own name, which is also what the fake engine records for a
  // play or a stop.
  std::string GetResourceName() const override { return GetName(); }
  int GetVolume() const override { return volume_; }
  void SetVolume(int volume) override { volume_ = volume; }
  int GetPan() const override { return pan_; }
  void SetPan(int pan) override { pan_ = pan; }
  bool GetMuteMusic() const override { return false; }
  void SetMuteMusic(bool) override {}

 private:
  // Starting volume and pan of a sound made in code. The sound test checks that a play with an
  // override leaves a sound's pan at -101.
  int volume_ = -1;
  int pan_ = -101;
};

class TFakeSoundCollection : public TCollection, public virtual ISoundCollection {
 public:
  Ref<ISound> Get(const TVariant& key) const override { return GetAs<ISound>(key); }
  bool Add(const Ref<ISound>& sound) override {
    // The sound is stored under its name, so it must be named before it is added. Success is
    // reported only when the underlying add hands back an entry.
    return items_.Add(Ref<IInterface>(sound.get()), false, -1, sound->GetName()) != nullptr;
  }
  // Adds a sound of that name.
  Ref<TFakeSound> AddSound(std::string_view name) {
    // The name is set before Add because Add keys the entry by it. The sound is returned even when
    // the add reports failure.
    Ref<TFakeSound> sound = NewObject<TFakeSound>();
    sound->SetName(name);
    Add(sound);
    return sound;
  }
};

// ---------------------------------------------------------------------------------------------
// Engine

class TFakeEngine : public TAbstractObject, public virtual IEngine, public virtual IAudioChannels {
 public:
  // One record per PlaySound call, holding the volume and pan the sound had at that moment. This
  // lets an override given for a single play be seen after the sound's own settings are put back.
  struct TPlay {
    std::string sound;
    int volume;
    int pan;
    TChannelHandle channel;
  };

  std::map<std::string, Ref<IResource>> resources;
  std::vector<TPlay> plays;
  std::vector<std::string> stops;
  std::set<TChannelHandle> playing;  // channels that still play
  // Every channel passed to StopChannel, including ones that were never playing.
  std::set<TChannelHandle> stoppedChannels;
  // When set, PlaySound still records the play but answers channel 0 and marks nothing as playing.
  bool failPlays = false;
  int surfacesCreated = 0;
  TPoint cursorPos;                    // what GetCursorPos answers
  std::vector<std::string> urls;       // OpenUrl calls
  std::vector<std::string> documents;  // OpenDocument calls
  std::string clipboard;               // what GetClipboardText answers

  // The resource is renamed to the key, so its name and the lookup key agree. A second resource
  // under the same name replaces the first. A null resource must not be passed, since it is
  // renamed before being stored.
  void AddResource(std::string_view name, Ref<IResource> resource) {
    resource->SetName(name);
    resources[std::string(name)] = std::move(resource);
  }

  // IAudioChannels
  bool IsChannelPlaying(TChannelHandle channel) const override { return playing.count(channel); }
  // Moves the channel from the playing set to the stopped set; a channel that was not playing is
  // still recorded as stopped.
  void StopChannel(TChannelHandle channel) override {
    playing.erase(channel);
    stoppedChannels.insert(channel);
  }

  // IEngine
  std::string GetApplicationFolder() const override { return {}; }
  std::string GetUserDataFolder() const override { return {}; }
  // File saves fail, parameters read as null and display settings succeed, so the code under test
  // sees an engine with no devices behind it.
  bool SaveUserDataFile(std::string_view, std::string_view) override { return false; }
  bool SaveApplicationFile(std::string_view, std::string_view) override { return false; }
  void SetParam(std::string_view, const TVariant&) override {}
  TVariant GetParam(std::string_view) const override { return TVariant::Null; }
  bool ApplyDisplaySettings() override { return true; }
  std::string LoadTextFile(std::string_view, std::string_view) override { return {}; }
  void LoadResources(const Ref<IHierStorage>&, std::string_view, bool) override {}
  void LoadResourceFile(std::string_view, std::string_view, bool) override {}
  void ReleaseResourceGroup(std::string_view) override {}
  // Exact-name lookup in resources; an unknown name gives a null resource.
  Ref<IResource> FindResource(std::string_view name) override {
    auto it = resources.find(std::string(name));
    return it == resources.end() ? Ref<IResource>() : it->second;
  }
  void RemoveResource(std::string_view) override {}
  TPoint GetCursorPos() const override { return cursorPos; }
  void SetCursorPos(TPoint) override {}
  void HideSystemCursor() override {}
  void ShowSystemCursor() override {}
  TChannelHandle PlayMusic(const Ref<IMusic>&) override { return {}; }
  void StopMusic(const Ref<IMusic>&) override {}
  TChannelHandle PlaySound(const Ref<ISound>& sound) override {
    // Handles count plays from 1, so the third call gets channel 3. With failPlays set the handle
    // is 0, but the play is still recorded, so later handles skip the numbers of failed calls.
    TChannelHandle channel{failPlays ? 0 : uint32_t(plays.size() + 1)};
    plays.push_back({sound->GetResourceName(), sound->GetVolume(), sound->GetPan(), channel});
    // A zero handle is never added to playing, so IsChannelPlaying stays false for it.
    if (channel) playing.insert(channel);
    return channel;
  }
  // Only the resource name is recorded; channels in playing are left as they are.
  void StopSound(const Ref<ISound>& sound) override { stops.push_back(sound->GetResourceName()); }
  void StopAllSounds() override {}
  void SetMusicVolumeValue(const TVariant&) override {}
  void Quit() override {}
  void OpenDocument(std::string_view name) override { documents.emplace_back(name); }
  void OpenUrl(std::string_view url) override { urls.emplace_back(url); }
  std::string GetClipboardText() override { return clipboard; }
  // Each call is counted and gets a new empty 0 by 0 surface.
  Ref<ISurface> CreateSurface() override {
    ++surfacesCreated;
    return MakeSurface(0, 0);
  }
  Ref<IGame> GetGame() const override { return {}; }
  // Invalidation sent to the engine is dropped. The screen's own InvalidateRect is where the dirty
  // tests collect rectangles.
  void InvalidateRect(const TRect&) override {}
  void ValidateAll() override {}
  void SetMessageHook(TMessageHook) override {}
  void ClearMessageHook() override {}
};

// ---------------------------------------------------------------------------------------------
// Screen: the top of the owner chain, and the window "window:" paths reach.

class TTestScreen : public TPropertyObject, public virtual IWidgetOwner, public virtual IWindow {
 public:
  // Each screen has its own fake engine, which widgets reach through GetEngine.
  Ref<TFakeEngine> engine = MakeRef<TFakeEngine>();
  Ref<IWidget> root;
  // Every rectangle passed to InvalidateRect, in arrival order and with duplicates kept, until
  // TakeInvalidated empties it.
  std::vector<TRect> invalidated;

  // Attaches the tree to this screen.
  void SetRoot(const Ref<IWidget>& widget) {
    // The new root gets this screen as its owner. A root replaced here is not touched.
    root = widget;
    if (root) root->SetOwner(this);
  }
  // Breaks the cycles of the tree and lets it go.
  void ReleaseTree() { ReleaseWidget(root); }
  // One frame as the game screen runs it: advance, then the dirty pass.
  void Frame(int dt) {
    // Advancing runs before the dirty pass so the pass sees this frame's moves, deaths and new
    // children. A root must be set before calling this.
    root->AdvanceTime(dt);
    root->UpdateDirty(false, false);
  }
  // The union of the rectangles invalidated so far, then forgets them.
  std::vector<TRect> TakeInvalidated() { return std::exchange(invalidated, {}); }

  // IWidgetOwner
  Ref<IEngine> GetEngine() const override { return engine; }
  // Answers this screen as the window, so a "window:" path climbs to here. The const_cast is
  // needed because the getter is const.
  Ref<IWindow> GetWindow() const override { return Ref<IWindow>(const_cast<TTestScreen*>(this)); }
  Ref<IEventHandler> GetEventHandler() const override { return {}; }
  // Points pass through unchanged, so the root's coordinates are screen coordinates.
  TPoint ScreenToChildLocal(TPoint point) const override { return point; }
  Ref<IWidget> CreateWidget(std::string_view, const Ref<IParamCollection>&) override { return {}; }
  // Lookup starts at the root with the path as given; with no root nothing is found.
  Ref<IWidget> FindWidget(std::string_view path) const override {
    return root ? root->FindWidget(path) : Ref<IWidget>();
  }
  std::string GetPath() const override { return {}; }
  // Redraw requests from the tree end up here, unlike the engine's, which drops them.
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }

  // IWindow
  void SetCapture(const Ref<IWidget>&) override {}
  void ReleaseCapture() override {}
  Ref<IWidget> GetCapture() const override { return {}; }
  void SetFocus(const Ref<IWidget>&) override {}
  void KillFocus() override {}
  Ref<IWidget> GetFocus() const override { return {}; }
  // The window's children are the root's children, or none when there is no root.
  Ref<IWidgetCollection> GetChildren() const override {
    return root ? root->GetChildren() : Ref<IWidgetCollection>();
  }
  void Reset() override {}
  Ref<IWidget> WidgetAtPos(TPoint point) override {
    return root ? root->WidgetAtPos(point) : Ref<IWidget>();
  }
  // Sounds asked of the window by name are neither played nor recorded; only the engine's
  // PlaySound records plays.
  TChannelHandle PlaySound(std::string_view) override { return {}; }
  void StopSound(std::string_view) override {}
};

}  // namespace lumessa::test
