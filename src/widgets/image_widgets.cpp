/*
 * Implements widgets that draw part of a named resource and animate it. A resource widget resolves
 * its name through the owner's engine, caching the engine and logging a missing resource once per
 * name. The image widget copies, or fills with a colour, a source rectangle of that resource. The
 * animation and blink widgets drive a shared TPlayback from DoAdvanceTime. It steps through start
 * delay, cycle and cycle delay phases and calls back ShowStart, ShowTime, CycleEnded and ShowEnd
 * on the widget. The grid animation maps a frame number onto rows of frames inside the resource,
 * and the frame is chosen from time, from per-entry durations, or replaced by a transparency
 * level.
 */
#include "widgets/image_widgets.h"

#include <algorithm>

#include "core/log.h"
#include "persistence/key_reader.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TResourceWidget

const TPropertyTable& TResourceWidget::Properties() const {
  using R = TResourceWidget;
  using P = TPropertyDef<R>;
  // Built once and chained to the parent's table. AfterLoad clears the logged flag, so a freshly
  // loaded name can report a missing resource again.
  static const TPropertyTable table(TSingleWidget::Properties(),
                                    {
                                        P::String<&R::resourceName_>("resourcename")
                                            .SaveAlways()
                                            .AfterLoad<[](R& w) { w.missingLogged_ = false; }>()
                                            .Set<&R::SetResourceName>(),
                                    });
  return table;
}

void TResourceWidget::SetResourceName(std::string_view name) {
  // An unchanged name returns before the change flag and OnResourceChanged, so repeated sets cost
  // nothing.
  if (name == resourceName_) return;
  resourceName_ = name;
  // A new name may be missing too; clearing the flag lets LogMissingResource report it once.
  missingLogged_ = false;
  SetChanged(true);
  OnResourceChanged();
}

void TResourceWidget::SetOwner(IWidgetOwner* owner) {
  TSingleWidget::SetOwner(owner);
  // Read after the base has taken the owner, since the engine is found through it.
  engine_ = TSingleWidget::GetEngine();
}

void TResourceWidget::Detach() {
  // Holds a reference for the rest of the call, so the widget stays alive if detaching drops the
  // last other reference.
  Ref<IWidget> keep(this);
  engine_.reset();
  TSingleWidget::Detach();
}

void TResourceWidget::ClearReferences() {
  TSingleWidget::ClearReferences();
  engine_.reset();
}

Ref<IEngine> TResourceWidget::ResourceEngine() const {
  // A screen's window is loaded before the game has an engine, so the owner is asked again
  // until it has one.
  if (!engine_) engine_ = TSingleWidget::GetEngine();
  return engine_;
}

Ref<IResource> TResourceWidget::FindResource() const {
  // An empty name never reaches the engine. A missing engine also yields a null resource.
  if (resourceName_.empty()) return {};
  Ref<IEngine> engine = ResourceEngine();
  return engine ? engine->FindResource(resourceName_) : Ref<IResource>();
}

void TResourceWidget::LogMissingResource(const char* expected) const {
  // Without an engine nothing is logged and the flag stays clear, so the report comes once the
  // engine exists rather than for every resource of an early-loaded screen.
  if (missingLogged_ || !ResourceEngine()) return;
  missingLogged_ = true;
  Log("widget '%s': resource \"%s\" is missing or not %s; nothing is drawn", LogName().c_str(),
      resourceName_.c_str(), expected);
}

// ---------------------------------------------------------------------------------------------
// TImageWidget

const TPropertyTable& TImageWidget::Properties() const {
  using I = TImageWidget;
  using P = TPropertyDef<I>;
  static const TPropertyTable table(
      TResourceWidget::Properties(),
      {
          P::Int<&I::resourceLeft_>("resourceleft", 0)
              .Clamp(-kMaxCoord, kMaxCoord)
              .SaveAlways()
              .Set<[](I& w, int left) { w.SetResourceOrigin(left, w.resourceTop_); }>(),
          P::Int<&I::resourceTop_>("resourcetop", 0)
              .Clamp(-kMaxCoord, kMaxCoord)
              .SaveAlways()
              .Set<[](I& w, int top) { w.SetResourceOrigin(w.resourceLeft_, top); }>(),
          P::Enum<&I::drawMode_>("drawmode", kDrawModeChoices, dmCopyRect)
              .SaveAlways()
              .Set<&I::SetDrawMode>(),
          P::Enum<&I::blendingMode_>("blendingmode", kBlendingModeChoices, bmNormal)
              .SaveAlways()
              .Set<&I::SetBlendingMode>(),
          P::Color<&I::fillColor_>("fillcolor", 0).SaveAlways().Set<&I::SetFillColor>(),
      });
  return table;
}

void TImageWidget::SetResourceOrigin(int left, int top) {
  left = ClampSize(left);
  top = ClampSize(top);
  // Compared after clamping, so a value clamped to the current one is not a change.
  if (left == resourceLeft_ && top == resourceTop_) return;
  resourceLeft_ = left;
  resourceTop_ = top;
  SetChanged(true);
}

void TImageWidget::SetDrawMode(int mode) {
  if (mode == drawMode_) return;
  drawMode_ = mode;
  SetChanged(true);
}

void TImageWidget::SetBlendingMode(int mode) {
  if (mode == blendingMode_) return;
  blendingMode_ = mode;
  SetChanged(true);
}

void TImageWidget::SetFillColor(uint32_t color) {
  if (color == fillColor_) return;
  fillColor_ = color;
  SetChanged(true);
}

TRect TImageWidget::SourceRect() const {
  // The resource origin plus the widget's size. For example, origin (10,20) on a 32x16 widget
  // gives a rectangle from (10,20) of size 32x16.
  return RectOfSize(resourceLeft_, resourceTop_, GetWidth(), GetHeight());
}

void TImageWidget::Draw(ISurface* surface, int x, int y) {
  DrawImage(surface, x, y, SourceRect());
}

void TImageWidget::DrawImage(ISurface* surface, int x, int y, const TRect& source) {
  // A null surface or an empty source draws nothing and logs nothing. An animation with no usable
  // grid passes an empty source here.
  if (!surface || source.IsEmpty()) return;
  Ref<IImageResource> image = Query<IImageResource>(FindResource());
  Ref<ISurface> bits = image ? image->GetSurface() : Ref<ISurface>();
  if (!bits) {
    LogMissingResource("an image");
    return;
  }
  // The destination has the source's size, so the picture is copied unscaled. In fill mode the
  // fill colour is drawn together with the image bits.
  const TRect dest = RectOfSize(x, y, source.Width(), source.Height());
  if (drawMode_ == dmFillColor)
    surface->DrawColor(fillColor_, bits.get(), blendingMode_, GetTransparentLevel(), source, dest);
  else
    surface->DrawSurface(bits.get(), source, blendingMode_, GetTransparentLevel(), dest);
}

bool TImageWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  // Outside the base shape is always a miss. Without an image the whole rectangle counts as a hit.
  if (!TResourceWidget::ContainsPoint(point, ignoreVisibility)) return false;
  Ref<IImageResource> image = Query<IImageResource>(FindResource());
  Ref<ISurface> bits = image ? image->GetSurface() : Ref<ISurface>();
  if (!bits) return true;
  // The pixel of the part shown (for animations, the current frame).
  const TRect source = SourceRect();
  const TPoint anchor = RoundedAnchors();
  // Widget coordinates are moved into the resource: minus the anchors, plus the source origin.
  // With anchors (100,50), source left 64 and point (110,60), pixel (74,10) is read, and any
  // nonzero top byte is a hit.
  return (bits->GetPixel(point.x + source.left - anchor.x, point.y + source.top - anchor.y) >>
          24) != 0;
}

// ---------------------------------------------------------------------------------------------
// TPlayback

void TPlayback::Play(int64_t& time, IHooks& hooks) {
  // Each pass handles one phase change; a step passes through three at most (a delay ending,
  // then a cycle ending), so the bound only guards against surprises.
  for (int pass = 0; pass < 8 && active; ++pass) {
    // Phases: 0 start delay, 1 cycle, 2 cycle delay, 3 finished. The caller's time is rewritten in
    // place.
    switch (phase) {
      case 0:
      case 2: {
        hooks.ShowStart();
        const int delay = phase == 0 ? startDelay : cycleDelay;
        // While the delay lasts only the start is shown. With delay 100 and time 130 the phase
        // becomes 1 with time 30, and the next pass plays those 30 in the cycle. Time exactly 100
        // becomes 0 and stops here.
        if (time < delay) return;
        phase = 1;
        if (delay != 0) time %= delay;
        if (time == 0) return;
        break;  // the remainder is played in the new phase
      }
      // Inside the cycle the time is shown. At its end a non-looping playback finishes, and a hook
      // returning true from CycleEnded stops the step. Otherwise, with cycle 400 and time 430,
      // phase 2 starts and time 30 is shown.
      case 1: {
        const int64_t cycle = hooks.CycleLength();
        if (time < cycle) {
          hooks.ShowTime(time);
          return;
        }
        if (!loop) {
          Finish(hooks);
          return;
        }
        if (hooks.CycleEnded()) return;
        phase = 2;
        if (cycle != 0) time %= cycle;
        hooks.ShowTime(time);
        return;
      }
      default:
        return;
    }
  }
}

void TPlayback::Finish(IHooks& hooks) {
  // Clearing active ends Play's loop; phase 3 falls to the default case on any later call.
  active = false;
  phase = 3;
  hooks.ShowEnd();
}

// ---------------------------------------------------------------------------------------------
// TBaseAnimationWidget

// A bad value stops the reading: the keys after it keep their defaults.
const TPropertyTable& TBaseAnimationWidget::Properties() const {
  using B = TBaseAnimationWidget;
  using P = TPropertyDef<B>;
  // kStopAtError: after a bad value the remaining keys keep their defaults. "animationtime" has
  // only a getter and reports CycleLength.
  static const TPropertyTable table(
      TImageWidget::Properties(), TPropertyTable::kStopAtError,
      {
          P::Int<&B::framesCount_>("framescount", 0).NotProperty(),
          P::Int<&B::gridWidth_>("resourcewidth", 0).Clamp(-kMaxCoord, kMaxCoord).NotProperty(),
          P::Int<&B::gridHeight_>("resourceheight", 0).Clamp(-kMaxCoord, kMaxCoord).NotProperty(),
          P::Int<&B::playback_, &TPlayback::startDelay>("startdelaytime", 0).NotProperty(),
          P::Int<&B::playback_, &TPlayback::cycleDelay>("cycledelaytime", 0).NotProperty(),
          P::Bool<&B::playback_, &TPlayback::loop>("loop", false).Set<&B::SetLoop>(),
          P::Bool<&B::reverse_>("reverse", false),
          P::Bool<&B::stopOnFirst_>("stoponfirst", false),
          P::Property("animationtime", [](const B& w) { return TVariant(w.CycleLength()); }),
      });
  return table;
}

void TBaseAnimationWidget::SetLoop(bool loop) {
  playback_.loop = loop;
  // Turning looping on revives a finished playback; turning it off leaves the current run alone.
  if (loop && !playback_.active) playback_.Revive();
}

void TBaseAnimationWidget::Restart() {
  // Revived before the base restart, so the restart begins from the start delay.
  playback_.Revive();
  TImageWidget::Restart();
}

void TBaseAnimationWidget::DoAdvanceTime(int dt) {
  TImageWidget::DoAdvanceTime(dt);
  int64_t time = GetCurrentTime();
  // Play may reduce the time to a remainder within the new phase, so the adjusted time is written
  // back.
  playback_.Play(time, *this);
  AssignCurrentTime(time);
}

TRect TBaseAnimationWidget::SourceRect() const {
  const int w = GetWidth();
  const int h = GetHeight();
  // Frames run left to right, then row by row. With a 32x32 widget and grid width 128, four fit
  // per row, so frame 6 is at (64,32) plus the resource origin. A grid narrower than the widget
  // gives an empty rectangle.
  const int perRow = w > 0 ? gridWidth_ / w : 0;
  if (perRow <= 0) return {};
  // A negative frame shows frame 0.
  const int frame = std::max(currentFrame_, 0);
  // A frame number far past the grid would put the rectangle beyond the int range.
  const int64_t top = int64_t(h) * (frame / perRow) + GetResourceTop();
  if (top > kMaxCoord) return {};
  return RectOfSize(w * (frame % perRow) + GetResourceLeft(), int(top), w, h);
}

void TBaseAnimationWidget::SetGridFrame(int frame) {
  if (frame == currentFrame_) return;
  currentFrame_ = frame;
  SetChanged(true);
}

// ---------------------------------------------------------------------------------------------
// TAnimationWidget

const TPropertyTable& TAnimationWidget::Properties() const {
  using A = TAnimationWidget;
  using P = TPropertyDef<A>;
  static const TPropertyTable table(
      TBaseAnimationWidget::Properties(), TPropertyTable::kStopAtError,
      {
          P::Int<&A::animationTime_>("animationtime", 0),
          P::Property(
              "currentframe", [](const A& w) { return TVariant(w.GetCurrentFrame()); },
              [](A& w, const TVariant& v) {
                // The frame of the cycle, so it goes through the reverse mapping.
                const int frame = w.GetCurrentFrame();
                // The fallback is the shown grid frame mapped back through reverse, so an
                // unreadable value leaves the picture as it is.
                w.ShowFrame(VariantToInt(v, w.reverse_ ? w.framesCount_ - frame - 1 : frame));
              }),
          P::Property("framescount", [](const A& w) { return TVariant(w.framesCount_); }),
      });
  return table;
}

void TAnimationWidget::ShowFrame(int frame) {
  // With no frame count, grid frame 0 is shown whatever is asked.
  if (framesCount_ <= 0) {
    SetGridFrame(0);
    return;
  }
  // Reverse mirrors the index: with 8 frames, frame 2 shows grid frame 5.
  SetGridFrame(reverse_ ? framesCount_ - frame - 1 : frame);
}

void TAnimationWidget::ShowTime(int64_t t) {
  // A cycle of length 0 has no picture of its own; data gives positive lengths.
  if (animationTime_ <= 0) {
    ShowEnd();
    return;
  }
  // Proportional frame, for example 10 frames over 1000 ms at t 250 gives frame 2. The clamp keeps
  // it within 0..count-1, and 0 when the count is 0.
  const int64_t frame = int64_t(framesCount_) * t / animationTime_;
  ShowFrame(int(std::clamp<int64_t>(frame, 0, std::max(framesCount_ - 1, 0))));
}

// ---------------------------------------------------------------------------------------------
// TSequenceAnimationWidget

const TPropertyTable& TSequenceAnimationWidget::Properties() const {
  using S = TSequenceAnimationWidget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TBaseAnimationWidget::Properties(), TPropertyTable::kStopAtError,
      {
          P::Int<&S::defaultDuration_>("default_duration", 0),
          P::Property(
              "currentframe", [](const S& w) { return TVariant(w.sequenceIndex_); },
              [](S& w, const TVariant& v) { w.SelectEntry(VariantToInt(v, w.sequenceIndex_)); }),
      });
  return table;
}

// The frames are child elements; their durations default to "default_duration".
void TSequenceAnimationWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  // The base is loaded first so defaultDuration_ is known before the frames take it as their
  // default.
  TBaseAnimationWidget::LoadProperties(storage);
  std::vector<TFrame> frames;
  const int count = storage->GetChildCount("frame");
  frames.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    TKeyReader frameKeys(storage->GetChild("frame", i), LogName(), true);
    TFrame f;
    f.subimageIndex = frameKeys.Int("subimage_index", 0);
    f.duration = frameKeys.Int("duration", defaultDuration_);
    frames.push_back(f);
  }
  SetFrames(std::move(frames));
}

void TSequenceAnimationWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TBaseAnimationWidget::SaveProperties(storage);
  for (const TFrame& f : frames_) {
    Ref<IHierStorage> node = storage->AddChild("frame");
    WriteInt(node, "subimage_index", true, f.subimageIndex);
    // The duration is written only when it differs from the default, mirroring the load.
    WriteInt(node, "duration", f.duration != defaultDuration_, f.duration);
  }
}

void TSequenceAnimationWidget::SetFrames(std::vector<TFrame> frames) {
  frames_ = std::move(frames);
  total_ = 0;
  // total_ is the sum of the durations. Resetting the index lets the next SelectEntry apply even
  // if it names the entry shown before.
  for (const TFrame& f : frames_) total_ += f.duration;
  sequenceIndex_ = -1;
}

int TSequenceAnimationWidget::PositionForTime(int64_t t) const {
  const int n = int(frames_.size());
  // No entries give -1; t 0 and the last millisecond map straight to the first and last entries of
  // the play order.
  if (n == 0) return -1;
  if (t == 0) return reverse_ ? n - 1 : 0;
  if (t == total_ - 1) return reverse_ ? 0 : n - 1;
  int64_t start = 0;
  for (int k = 0; k < n; ++k) {
    const int i = reverse_ ? n - 1 - k : k;
    const int64_t duration = frames_[size_t(i)].duration;
    // Bounds are inclusive, so a shared boundary goes to the earlier entry in play order. With
    // durations 100 and 200, t 100 gives entry 0 and t 150 gives entry 1. Time past the total
    // gives -1.
    if (start <= t && t <= start + duration) return i;
    start += duration;
  }
  return -1;
}

void TSequenceAnimationWidget::SelectEntry(int index) {
  // The same index or one out of range leaves the frame unchanged.
  if (index == sequenceIndex_ || index < 0 || index >= int(frames_.size())) return;
  sequenceIndex_ = index;
  SetGridFrame(frames_[size_t(index)].subimageIndex);
}

Ref<ISurface> TSequenceAnimationWidget::GetFrameImage(int frame) {
  const int shown = currentFrame_;
  // The field is set directly, not through SetGridFrame, so rendering another frame raises no
  // change flag. The shown frame is restored afterwards.
  currentFrame_ = frame;
  Ref<ISurface> image = GetImage();
  currentFrame_ = shown;
  return image;
}

// ---------------------------------------------------------------------------------------------
// TBlinkWidget

namespace {

int LowByte(int value) {
  // Keeps the low 8 bits, so 300 becomes 44.
  return value & 0xFF;
}

}  // namespace

// The second period and the end level default to the first period and the start level.
const TPropertyTable& TBlinkWidget::Properties() const {
  using B = TBlinkWidget;
  using P = TPropertyDef<B>;
  static const TPropertyTable table(
      TImageWidget::Properties(), TPropertyTable::kStopAtError,
      {
          P::Bool<&B::playback_, &TPlayback::loop>("loop", false).Set<[](B& w, bool loop) {
            w.playback_.loop = loop;
            if (loop && !w.playback_.active) w.playback_.Revive();
          }>(),
          P::Int<&B::loopsCount_>("loops_count", 0).NotProperty(),
          P::Int<&B::firstPeriod_>("firstperiod", 1),
          P::Custom(
              "secondperiod",
              [](B& w, TKeyReader& keys) {
                // Defaults to the first period already read, so "firstperiod" must stay before
                // this key in the table.
                w.secondPeriod_ = keys.Int("secondperiod", w.firstPeriod_);
              },
              [](B& w, const Ref<IHierStorage>& storage) {
                WriteInt(storage, "secondperiod", w.secondPeriod_ != w.firstPeriod_,
                         w.secondPeriod_);
              },
              [](const B& w) { return TVariant(w.secondPeriod_); },
              [](B& w, const TVariant& v) { w.secondPeriod_ = VariantToInt(v, w.secondPeriod_); }),
          P::Int<&B::startLevel_>("start_transparentlevel", 0).Adjust<&LowByte>(),
          P::Int<&B::peakLevel_>("peak_transparentlevel", 0).Adjust<&LowByte>(),
          P::Custom(
              "end_transparentlevel",
              [](B& w, TKeyReader& keys) {
                // Defaults to the start level already read, masked like the others.
                w.endLevel_ = LowByte(keys.Int("end_transparentlevel", w.startLevel_));
              },
              [](B& w, const Ref<IHierStorage>& storage) {
                WriteInt(storage, "end_transparentlevel", w.endLevel_ != w.startLevel_,
                         w.endLevel_);
              },
              [](const B& w) { return TVariant(w.endLevel_); },
              [](B& w, const TVariant& v) { w.endLevel_ = LowByte(VariantToInt(v, w.endLevel_)); }),
          P::Int<&B::playback_, &TPlayback::startDelay>("startdelaytime", 0),
          P::Int<&B::playback_, &TPlayback::cycleDelay>("cycledelaytime", 0),
          P::Bool<&B::stopOnFirst_>("stoponfirst", false),
      });
  return table;
}

void TBlinkWidget::DoAdvanceTime(int dt) {
  TImageWidget::DoAdvanceTime(dt);
  int64_t time = GetCurrentTime();
  playback_.Play(time, *this);
  AssignCurrentTime(time);
}

// Linear from start to peak over the first period, then from peak to end over the second. With
// start 0, peak 200, end 0 and both periods 100, t 50 gives 100 and t 150 gives 100. The result
// keeps the low byte.
int TBlinkWidget::LevelForTime(int64_t t) const {
  int64_t level;
  if (t < firstPeriod_ && firstPeriod_ > 0) {
    level = startLevel_ + int64_t(peakLevel_ - startLevel_) * t / firstPeriod_;
  } else if (secondPeriod_ != 0) {
    level = peakLevel_ + int64_t(endLevel_ - peakLevel_) * (t - firstPeriod_) / secondPeriod_;
  } else {
    level = endLevel_;  // no second period: data gives positive ones
  }
  return int(uint8_t(level));
}

bool TBlinkWidget::CycleEnded() {
  // Zero or fewer loops never ends playback here.
  if (loopsCount_ <= 0) return false;
  // Counts down on each cycle end: with 3 the third end finishes the playback and marks the widget
  // dead. Returning true makes Play stop the step.
  if (--loopsCount_ > 0) return false;
  playback_.Finish(*this);
  SetDead(true);
  return true;
}

}  // namespace lumessa
