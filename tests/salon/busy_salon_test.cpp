// The busy salon of the benchmark: that it is as busy as the benchmark says, that drawing only
// the invalidated area gives the picture a full redraw gives, and that a salon where nobody
// moves any more invalidates nothing.
#include "busy_salon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_files.h"

namespace lumessa::test {
namespace {

class BusySalon : public testing::Test {
 protected:
  void SetUp() override {
    salon = std::make_unique<TBusySalon>(MakeTestFolder());
    ASSERT_TRUE(salon->Ready());
  }
  void TearDown() override { salon.reset(); }

  // Whether every pixel of the surface equals the other's.
  static bool SamePicture(const TSurface& a, const TSurface& b) {
    for (int y = 0; y < a.GetHeight(); ++y)
      for (int x = 0; x < a.GetWidth(); ++x)
        if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
  }

  std::unique_ptr<TBusySalon> salon;
};

TEST_F(BusySalon, FillsUpWithClientsWhoseHeartsAndWishesShowWhileWorkersWalkAndMoneyFlies) {
  TBusySalonBoard& board = *salon->board;
  EXPECT_EQ(board.Stations().Count(), 12);
  ASSERT_EQ(int(board.workers.size()), TBusySalonBoard::kWorkers);
  int peakClients = 0, peakScenarios = 0, walkingFrames = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    salon->Frame(10);
    peakClients = std::max(peakClients, board.ClientCount());
    peakScenarios = std::max(peakScenarios, salon->ScenarioCount());
    for (const Ref<IWorker>& worker : board.workers)
      walkingFrames += worker->GetState() == kWorkerWalking ? 1 : 0;
  }
  EXPECT_GE(peakClients, 20);
  EXPECT_GE(peakScenarios, 2);
  EXPECT_GT(walkingFrames, 1000);
  EXPECT_GE(board.paid, 5);
  // Every client shows her hearts and a wish icon.
  int clients = 0;
  for (int i = 0; i < board.Stations().Count(); ++i) {
    const IClientCollection& here = board.Stations().Get(i)->Clients();
    for (int c = 0; c < here.Count(); ++c, ++clients) {
      auto* client = dynamic_cast<TClient*>(here.Get(c).get());
      ASSERT_TRUE(client);
      EXPECT_TRUE(client->GetHeartsDisplay()) << client->GetName();
      EXPECT_TRUE(client->GetWishIcon()) << client->GetName();
    }
  }
  EXPECT_GE(clients, 15);
}

TEST_F(BusySalon, DrawingTheInvalidatedAreaGivesTheFullRedrawsPicture) {
  Ref<TSurface> full = MakeSurface(TBusySalon::kWidth, TBusySalon::kHeight);
  for (int checkpoint = 0; checkpoint < 6; ++checkpoint) {
    for (int frame = 0; frame < 250; ++frame) salon->Frame(10);
    full->ClearDirtyRects();
    salon->screen->root->Draw(full.get(), 0, 0);
    EXPECT_TRUE(SamePicture(*salon->screen->surface, *full))
        << "after " << (checkpoint + 1) * 250 << " frames";
  }
}

TEST_F(BusySalon, OnceEveryoneHasLeftNothingIsInvalidatedOverManyFrames) {
  for (int frame = 0; frame < 1500; ++frame) salon->Frame(10);
  ASSERT_GT(salon->board->ClientCount(), 0);
  salon->board->arrivals = false;
  int frames = 0;
  while (!salon->Quiet() && frames < 30000) {
    salon->Frame(10);
    ++frames;
  }
  ASSERT_TRUE(salon->Quiet()) << "still busy after " << frames << " frames";
  // The frame that let the last of them go may still redraw where she was.
  salon->Frame(10);
  int drawn = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    salon->Step(10);
    drawn += salon->screen->dirty ? 1 : 0;
    salon->Validate();
  }
  EXPECT_EQ(drawn, 0);
}

}  // namespace
}  // namespace lumessa::test
