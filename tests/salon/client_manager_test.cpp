// The client manager: when clients come, who they are, what they wish within their budget, and
// who is the level's VIP.
#include "salon/client_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation_fixture.h"

namespace lumessa::test {
namespace {

std::string FourServices() {
  std::string services = TwoServices();
  for (const auto& [name, cost] : {std::pair{"nails", 20}, {"massage", 50}, {"facial", 40}})
    services += std::string("<service name=\"") + name + "\"><properties>" +
                Param("station_type_name", "hair") + Param("cost_def", std::to_string(cost)) +
                "</properties></service>";
  return services;
}

std::string Shopper(const char* name, int budgetMin, int budgetMax) {
  return std::string("<client_type name=\"") + name + "\"><properties>" +
         Param("init_patience_value", "4") + Param("patience_rate", "10") +
         Param("budget_min", std::to_string(budgetMin)) +
         Param("budget_max", std::to_string(budgetMax)) +
         "</properties><service_probabilities default=\"60\"/></client_type>";
}

std::string Offer(const std::string& extra) {
  return "<properties>" + Param("rate_empty", "1000") + extra +
         "</properties><clients_probability>" + Param("lady", "1") +
         "</clients_probability><available_services>" + Param("haircut", "") + Param("nails", "") +
         Param("massage", "") + Param("facial", "") + "</available_services>";
}

class ClientManager : public SimulationFixture {
 protected:
  void StartWith(const std::string& types, const std::string& offer, uint64_t seed = 1) {
    Start(SalonGame(types, FourServices()), LevelFile(offer), seed);
  }
  TClientManager& Manager() { return *board_->GetClientManager(); }
  // The wishes in order, "name=price" joined by " ".
  static std::string Wishes(const IClient& client) {
    std::string text;
    for (int i = 0; i < client.GetWishes()->Count(); ++i) {
      Ref<IParam> wish = client.GetWishes()->Get(TVariant(int64_t(i)));
      text += (i ? " " : "") + wish->GetName() + "=" + wish->GetValue().ToString();
    }
    return text;
  }
};

TEST_F(ClientManager, TheClockRestartsWhenTheWaitingAreaFillsOrEmpties) {
  StartWith(LadyType(), Appearance(1000, 3000, 0));
  // Three waiting stations.
  Ref<TClientManager> manager = NewObject<TClientManager>();
  manager->Setup(board_.get(), board_->GetLevelDef()->GetClientAppearance(), 3);
  struct Step {
    int advance;
    int free;  // of 3 places
    bool due;
  } const steps[] = {
      {0, 3, true},      // the first client is due at once
      {0, 2, false},     // some places taken: the clock restarts on the normal rate
      {2999, 2, false},  // the interval must be exceeded
      {2, 2, true},     {5000, 0, false},  // full: never, and the clock stands at 0
      {500, 3, false},                     // empty again: restarted
      {1000, 3, false}, {1, 3, true},
  };
  for (const Step& s : steps) {
    manager->Advance(s.advance);
    EXPECT_EQ(manager->ClientDue(s.free), s.due) << s.advance << " ms, " << s.free << " free";
  }
}

TEST_F(ClientManager, WithEveryIntervalZeroNobodyComes) {
  StartWith(LadyType(), Appearance(0, 0, 0));
  Frames(2000, 10, false);
  EXPECT_EQ(Manager().GetClientNumber(), 0);
  EXPECT_EQ(Station("wait1")->Clients().Count(), 0);
}

TEST_F(ClientManager, NoClientComesWhileNoWaitingPlaceIsFree) {
  StartWith(LadyType(), Appearance(100, 100, 100000));
  Frames(300, 10, false);  // nobody moves them on: the three places fill
  EXPECT_EQ(Manager().GetClientNumber(), 3);
  EXPECT_EQ(Station("wait1")->Clients().Count(), 3);
}

TEST_F(ClientManager, TheServiceRollFitsTheBudgetEndsWithCashAndGivesTwoServices) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    if (board_) TearDown(), SetUp();
    StartWith(Shopper("lady", 50, 150), Offer(""), seed);
    for (int i = 0; i < 5; ++i) {
      Ref<IClient> client = Manager().CreateNextClient();
      ASSERT_TRUE(client);
      const std::string wishes = Wishes(*client);
      const int count = client->GetWishes()->Count();
      EXPECT_EQ(client->GetWishes()->Get(TVariant(int64_t(count - 1)))->GetName(), "cash")
          << wishes;
      EXPECT_GE(count - 1, 2) << "seed " << seed << ": " << wishes;
      EXPECT_LE(client->GetTotalPrice(), 150) << wishes;
      ReleaseWidget(client);
    }
  }
}

TEST_F(ClientManager, AnImpossibleBudgetEndsTheRollWithTheBestListFound) {
  // 20 exactly (a range narrower than 1 is its minimum): only the nails fit, never two services.
  StartWith(Shopper("lady", 20, 20), Offer(""));
  for (int i = 0; i < 20; ++i) {
    Ref<IClient> client = Manager().CreateNextClient();
    ASSERT_TRUE(client);
    const std::string wishes = Wishes(*client);
    EXPECT_TRUE(wishes == "nails=20 cash=0" || wishes == "cash=0") << wishes;
    ReleaseWidget(client);
  }
}

TEST_F(ClientManager, ForcedServicesAreKeptWhateverTheBudget) {
  StartWith(Shopper("lady", 0, 0), Offer(Param("service_names0", "massage;sauna;facial")));
  Ref<IClient> client = Manager().CreateNextClient();
  ASSERT_TRUE(client);
  EXPECT_EQ(Wishes(*client), "massage=50 facial=40 cash=0") << "an unknown service is left out";
  ReleaseWidget(client);
}

TEST_F(ClientManager, TheVipPassesToTheNextClientOfAnotherType) {
  struct Case {
    const char* list;
    std::vector<const char*> types;  // forced type of client n
    std::string vips;                // "1" where client n is a VIP
    const char* listAfter;
  } const cases[] = {
      {"0,1,", {"lady", "lady", "gent"}, "101", "0,1,"},
      // Two listed while one is pending: a later number joins the list.
      {"0,1,2,", {"lady", "lady", "lady"}, "100", "0,1,2,3,"},
      // Whole entries only: client 2 is not client 12.
      {"12,", {"lady", "gent", "lady"}, "000", "12,"},
  };
  for (const Case& c : cases) {
    if (board_) TearDown(), SetUp();
    std::string forced = Param("vip_list", c.list);
    for (size_t i = 0; i < c.types.size(); ++i)
      forced += Param(("client" + std::to_string(i)).c_str(), c.types[i]);
    StartWith(LadyType() + Shopper("gent", 0, 100), Offer(forced));
    std::string vips;
    for (size_t i = 0; i < c.types.size(); ++i) {
      Ref<IClient> client = Manager().CreateNextClient();
      ASSERT_TRUE(client);
      EXPECT_EQ(client->GetClientType()->GetName(), c.types[i]);
      vips += client->GetVip() ? '1' : '0';
      ReleaseWidget(client);
    }
    EXPECT_EQ(vips, c.vips) << c.list;
    EXPECT_EQ(Manager().GetParams()->GetValue("vip_list").ToString(), c.listAfter);
  }
}

}  // namespace
}  // namespace lumessa::test
