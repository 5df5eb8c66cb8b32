// A fountain of particles, run by a test (the plain C++ loop below must move the same particles
// as the particle system) and by the particle benchmark (what the system costs beside it).
//
// 5,000 particles a second, each living one second: in 10 ms frames, 50 are born and 50 die
// every frame and 5,000 are alive. Each starts at a random point with a random velocity; its
// position, picture (four 16 x 16 pictures with soft edges, a new one every 250 ms) and fade
// (255 down to 6) come from functions of its age.
#pragma once

#include <cmath>
#include <vector>

#include "core/random.h"
#include "widget_fakes.h"
#include "widgets/particle_system.h"

namespace lumessa::test {

class TParticleScene {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  static constexpr int kPictureSide = 16;
  static constexpr int kLife = 1000;
  static constexpr double kRate = 5000;

  TParticleScene() {
    EnsureWidgetClasses();
    for (int i = 0; i < 4; ++i)
      screen->engine->AddResource("spark" + std::to_string(i),
                                  MakeRef<TFakeImage>(SoftDisc(kColors[i])));
    Ref<IWidget> root = Query<IWidget>(CreateFromNode(LoadStorageFromText(Xml())));
    screen->SetRoot(root);
    system = FindWidget<TFunctionParticleSystem>(root, "fountain");
    screen->invalidated.reserve(16);
  }
  ~TParticleScene() { screen->ReleaseTree(); }
  TParticleScene(const TParticleScene&) = delete;
  TParticleScene& operator=(const TParticleScene&) = delete;

  // One frame of the system: its time step, the dirty pass, and drawing it.
  void SystemFrame(int dt) {
    screen->root->AdvanceTime(dt);
    screen->root->UpdateDirty(false, false);
    screen->invalidated.clear();
    system->Draw(surface.get(), 0, 0);
  }

  Ref<TTestScreen> screen = NewObject<TTestScreen>();
  Ref<TFunctionParticleSystem> system;
  Ref<TSurface> surface = MakeSurface(kWidth, kHeight);

 private:
  static constexpr uint32_t kColors[4] = {0xFFFFE070, 0xFFFFB040, 0xFFFF7090, 0xFFFFFFFF};

  // Opaque in the middle, fading to nothing at the edge.
  static Ref<ISurface> SoftDisc(uint32_t color) {
    Ref<TSurface> s = MakeSurface(kPictureSide, kPictureSide, true);
    const double r = kPictureSide / 2.0;
    for (int y = 0; y < kPictureSide; ++y)
      for (int x = 0; x < kPictureSide; ++x) {
        const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
        const uint32_t alpha = d >= 1 ? 0 : uint32_t(std::lround(255 * (1 - d * d)));
        s->SetPixel(x, y, alpha << 24 | (color & 0xFFFFFF));
      }
    return s;
  }

  static std::string Xml() {
    std::string pictures;
    for (int i = 0; i < 4; ++i)
      pictures +=
          "<widget type=\"image_widget\" visible=\"yes\" width=\"16\" height=\"16\" "
          "resourcename=\"spark" +
          std::to_string(i) + "\"/>";
    return R"(<widget type="group_widget" name="root" visible="yes"><widgets>
      <widget type="function_particle_system" name="fountain" visible="yes"
              drawmode="copyrect">
        <widgets>)" +
           pictures + R"(</widgets>
        <paramspace><paramdefs>
          <paramdef name="dead" static="yes"/><paramdef name="x" static="yes"/>
          <paramdef name="y" static="yes"/><paramdef name="pic" static="yes"/>
          <paramdef name="r" static="yes"/><paramdef name="g" static="yes"/>
          <paramdef name="b" static="yes"/><paramdef name="a" static="yes"/>
          <paramdef name="age" col="1" static="yes"/><paramdef name="x0" col="1" static="yes"/>
          <paramdef name="y0" col="1" static="yes"/><paramdef name="vx" col="1" static="yes"/>
          <paramdef name="vy" col="1" static="yes"/>
        </paramdefs></paramspace>
        <function type="function_complex">
          <paramspace><paramdefs><paramdef name="time" col="1" static="yes"/></paramdefs>
          </paramspace>
          <functions>
            <function type="function_eval" name="Create">
              <paramspace><paramdefs>
                <paramdef name="age0" static="yes"/><paramdef name="x00" static="yes"/>
                <paramdef name="y00" static="yes"/><paramdef name="vx0" static="yes"/>
                <paramdef name="vy0" static="yes"/>
                <paramdef name="count" col="2" static="yes" value="5000"/>
              </paramdefs></paramspace>
              <expression>
                x00 := 100 + random * 600
                y00 := 100 + random * 400
                vx0 := random * 100 - 50
                vy0 := random * 100 - 50
              </expression>
            </function>
            <function type="function_eval" name="Update">
              <paramspace><paramdefs>
                <paramdef name="dead" static="yes"/><paramdef name="x" static="yes"/>
                <paramdef name="y" static="yes"/><paramdef name="pic" static="yes"/>
                <paramdef name="r" static="yes"/><paramdef name="g" static="yes"/>
                <paramdef name="b" static="yes"/><paramdef name="a" static="yes"/>
                <paramdef name="age" col="1" static="yes"/><paramdef name="x0" col="1" static="yes"/>
                <paramdef name="y0" col="1" static="yes"/><paramdef name="vx" col="1" static="yes"/>
                <paramdef name="vy" col="1" static="yes"/>
              </paramdefs></paramspace>
              <expression>
                dead := max(0, age - 999)
                x := x0 + vx * age / 1000
                y := y0 + vy * age / 1000
                pic := trunc(age / 250)
                a := 255 - age / 4
              </expression>
            </function>
          </functions>
        </function>
      </widget></widgets></widget>)";
  }
};

// The same fountain as a plain loop over structs: what the system is measured against.
class THandFountain {
 public:
  struct TParticle {
    float age, x0, y0, vx, vy;
    float x, y, a;
    int pic;
  };

  THandFountain() { particles.reserve(6000); }

  // Ages every particle and moves it, emits the frame's share (the fraction carries), then
  // removes the dead, in order, as the system does.
  void Step(int dt) {
    for (TParticle& p : particles) {
      p.age += float(dt);
      Move(p);
    }
    const double c = TParticleScene::kRate * dt / 1000 + carry_;
    const int n = int(c);
    carry_ = c - n;
    TRandom& random = ProgramRandom();
    for (int i = 0; i < n; ++i) {
      TParticle p{};
      p.x0 = float(100 + random.NextReal() * 600);
      p.y0 = float(100 + random.NextReal() * 400);
      p.vx = float(random.NextReal() * 100 - 50);
      p.vy = float(random.NextReal() * 100 - 50);
      Move(p);
      particles.push_back(p);
    }
    std::erase_if(particles, [](const TParticle& p) { return p.age > 999; });
  }

  // The same pictures through the same surface operation.
  void Draw(ISurface& surface, const TPictureList& pictures, int transparency) const {
    for (const TParticle& p : particles) {
      if (p.pic < 0 || p.pic >= int(pictures.size())) continue;
      const ISurface& picture = *pictures[size_t(p.pic)];
      const int w = picture.GetWidth(), h = picture.GetHeight();
      const int alpha = std::clamp(int(std::lround(p.a)), 0, 255);
      surface.DrawSurface(
          &picture, {0, 0, w, h}, bmNormal, alpha * transparency / 256,
          RectOfSize(int(std::lround(p.x)) - w / 2, int(std::lround(p.y)) - h / 2, w, h));
    }
  }

  std::vector<TParticle> particles;

 private:
  static void Move(TParticle& p) {
    p.x = p.x0 + p.vx * p.age / 1000;
    p.y = p.y0 + p.vy * p.age / 1000;
    p.pic = int(p.age / 250);
    p.a = 255 - p.age / 4;
  }

  double carry_ = 0;
};

}  // namespace lumessa::test
