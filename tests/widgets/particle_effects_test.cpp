// The game's particle effects (data/screens/parts/fx_*.xml): each loads, plays, stays light
// (a few hundred particles at most), draws something, and is over when it should be; the coins
// play again on message 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "widget_test_util.h"
#include "widgets/particle_system.h"

namespace lumessa {
namespace {

using test::ScreenFixture;

std::string ReadPart(const std::string& name) {
  std::ifstream in(std::string(LUMESSA_SOURCE_DIR) + "/data/screens/parts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TEffectCase {
  const char* file;
  int peakAtMost;  // live particles at the busiest frame
  int overAfter;   // ms after which nothing is left (the tree keeps its root particle)
};

class ParticleEffects : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Every picture opaque white, so whatever an effect draws shows.
    screen->engine->AddResource("img_fx",
                                MakeRef<test::TFakeImage>(test::FilledSurface(216, 24, ~0u)));
  }
  int Count() { return int(screen->root->GetProperty("count").ToInt()); }
};

TEST_F(ParticleEffects, EachPlaysLightAndEnds) {
  const TEffectCase cases[] = {
      {"fx_coins.xml", 300, 1200},    {"fx_hearts.xml", 3, 1300}, {"fx_puff.xml", 9, 800},
      {"fx_confetti.xml", 140, 5100}, {"fx_stars.xml", 16, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string xml = ReadPart(c.file);
    ASSERT_FALSE(xml.empty());
    Ref<IWidget> effect = Attach(xml);
    ASSERT_TRUE(Query<TFunctionParticleSystem>(effect) || Query<TMultiParticleSystem>(effect));
    const int rest = Query<TMultiParticleSystem>(effect) ? 1 : 0;
    int peak = 0, drawnPixels = 0;
    for (int t = 10; t <= c.overAfter; t += 10) {
      screen->Frame(10);
      if (Count() > peak) {
        peak = Count();
        Ref<TSurface> s = MakeSurface(800, 600);
        effect->Draw(s.get(), 400, 300);
        drawnPixels = 0;
        for (int y = 0; y < 600; ++y)
          for (int x = 0; x < 800; ++x) drawnPixels += s->GetPixel(x, y) != 0xFF000000u;
      }
    }
    EXPECT_GT(peak - rest, 0) << "nothing played";
    EXPECT_LE(peak - rest, c.peakAtMost);
    EXPECT_GT(drawnPixels, 0) << "nothing visible at the busiest frame";
    EXPECT_EQ(Count(), rest) << "still playing after " << c.overAfter << " ms";
    screen->ReleaseTree();
  }
}

TEST_F(ParticleEffects, TheTitleShimmerKeepsAFewGlintsOnTheLetters) {
  auto shimmer = Query<TFunctionParticleSystem>(Attach(ReadPart("fx_shimmer.xml")));
  ASSERT_TRUE(shimmer);
  int least = 1000, most = 0;
  for (int t = 10; t <= 10000; t += 10) {
    screen->Frame(10);
    if (t < 2000) continue;  // filling up
    least = std::min(least, shimmer->ParticleCount());
    most = std::max(most, shimmer->ParticleCount());
    const TRect b = shimmer->GetBounds();
    if (!b.IsEmpty()) {
      ASSERT_EQ(TRect({40, 40, 580, 150}).Intersect(b), b) << "off the letters at " << t;
    }
  }
  EXPECT_GE(least, 5);
  EXPECT_LE(most, 9);
}

TEST_F(ParticleEffects, CoinsFlyToTheTargetAndPlayAgainOnMessageTwo) {
  auto coins = Query<TMultiParticleSystem>(Attach(ReadPart("fx_coins.xml")));
  ASSERT_TRUE(coins);
  coins->SetProperty("target_x", 300);
  coins->SetProperty("target_y", -100);
  TRect reach;
  for (int t = 0; t < 650; t += 10) {
    screen->Frame(10);
    reach = reach.IsEmpty() ? coins->GetBounds() : reach.Union(coins->GetBounds());
  }
  // The first coin arrives at (300, -100) at 660 ms; the others are on their way.
  EXPECT_GT(reach.right, 250);
  EXPECT_LT(reach.top, -60);
  for (int t = 0; t < 800; t += 10) screen->Frame(10);
  ASSERT_EQ(coins->ParticleCount(), 1);
  coins->HandleMessage(2, TVariant());
  for (int t = 0; t < 200; t += 10) screen->Frame(10);
  EXPECT_GT(coins->ParticleCount(), 7) << "coins and their sparkles again";
}

}  // namespace
}  // namespace lumessa
