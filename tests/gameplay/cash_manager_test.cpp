/*
 * Checks the coin balance from its stored key to the label that shows it. CashManager::setCoins()
 * writes the world's preferences and then calls its subscribers, among them the CashUpdate labels,
 * while code that writes the key directly reaches no subscriber until the next setCoins().
 * AnimateTextOnChange is tested apart from the wallet: it reacts to the text itself, with a clip
 * and a colour. The fixtures attach components to an inactive object and activate it last, so that
 * references are in place before anything starts. Tests that need a World make their own, so no
 * balance or subscription carries over.
 */
#include "gameplay/cash_manager.h"

#include <gtest/gtest.h>

#include <climits>

#include "gameplay/drift_scoring.h"
#include "gameplay/keys.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {
namespace {

TEST(KeysTest, FreshStoreReadsEveryKeyAsItsDefault) {
  World world;
  Preferences& p = world.prefs();
  EXPECT_EQ(CashManager::Instance(world).Coins(), 0);
  EXPECT_EQ(p.getInt(std::string(keys::selectedCar)), 0);
  EXPECT_EQ(p.getInt(std::string(keys::myController)), 0);
  EXPECT_NE(p.getInt(keys::unlockCar(1)), keys::kFlagSet);
  EXPECT_EQ(p.getString(std::string(keys::fakeScene)), "");
}

// The number has to be there and be a number: unlockCar3 counts, unlockCar and unlockCarX do not.
// Case matters too, as Coins and coins show.
TEST(KeysTest, PatternsAreRecognised) {
  struct Case {
    const char* key;
    bool game;
  } cases[] = {{"Coins", true},         {"unlockCar3", true},      {"unlockCar", false},   {"unlockCarX", false},
               {"car7_Fuel", true},     {"police_Health", true},   {"Day6", true},         {"unlockAllGuns12", true},
               {"DailylastClaimTime", true}, {"somethingElse", false}, {"coins", false}};
  for (const Case& c : cases) EXPECT_EQ(keys::isGameKey(c.key), c.game) << c.key;
  EXPECT_EQ(keys::unlockCar(12), "unlockCar12");
  EXPECT_EQ(keys::fuel("car2"), "car2_Fuel");
}

TEST(CashManagerTest, OneWalletPerWorld) {
  World a, b;
  CashManager::Instance(a).setCoins(50);
  EXPECT_EQ(&CashManager::Instance(a), &CashManager::Instance(a));
  EXPECT_EQ(CashManager::Instance(b).Coins(), 0);
  EXPECT_EQ(CashManager::Instance(a).Coins(), 50);
}

TEST(CashManagerTest, SetterStoresWithoutClampingAndCallsEachSubscriberOnceInOrder) {
  World world;
  CashManager& wallet = CashManager::Instance(world);
  std::vector<int> calls;
  wallet.subscribe([&] { calls.push_back(1); });
  auto second = wallet.subscribe([&] { calls.push_back(2); });
  wallet.subscribe([&] { calls.push_back(3); });
  wallet.setCoins(-40);
  EXPECT_EQ(world.prefs().getInt("Coins"), -40);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  wallet.unsubscribe(second);
  calls.clear();
  wallet.setCoins(10);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

// Every writer of coins goes through addCoins, so no balance leaves the int range (under the
// sanitizer build an overflow would stop the test).
TEST(CashManagerTest, CoinsHoldToTheIntRange) {
  // The change is wider than an int, so 5000000000 arrives whole and is cut to INT_MAX. In the
  // first case the plain sum is 2147483700, 53 above INT_MAX.
  struct Case {
    int balance;
    long long change;
    int after;
  } cases[] = {{2147483600, 100, INT_MAX}, {INT_MAX, 1, INT_MAX},      {0, 5000000000LL, INT_MAX},
               {120, -80, 40},             {5, -10, -5},               {INT_MIN + 5, -10, INT_MIN},
               {INT_MAX, -INT_MAX, 0},     {0, -9000000000000LL, INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(addCoins(c.balance, c.change), c.after) << c.balance << " + " << c.change;

  // The scorers' direct payments too.
  World world;
  world.prefs().setInt("Coins", 2147483600);
  payCoinsDirectly(world, 100);
  EXPECT_EQ(world.prefs().getInt("Coins"), INT_MAX);
}

TEST(CashManagerTest, SubscribingAndUnsubscribingDuringANotificationIsSafe) {
  World world;
  CashManager& wallet = CashManager::Instance(world);
  std::vector<std::string> calls;
  CashManager::CallbackId self = 0, other = 0;
  // The lambda holds the ids by reference and they are assigned when subscribe() returns, so both
  // are valid by the time setCoins() runs it. It removes itself, which keeps a second late
  // subscriber from being added in the next round.
  self = wallet.subscribe([&] {
    calls.push_back("self");
    wallet.unsubscribe(self);
    wallet.unsubscribe(other);
    wallet.subscribe([&] { calls.push_back("late"); });
  });
  other = wallet.subscribe([&] { calls.push_back("other"); });
  wallet.setCoins(1);  // runs the list as it stood when the notification began
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other"}));
  calls.clear();
  wallet.setCoins(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
}

class CoinLabelTest : public ::testing::Test {
 protected:
  CashUpdate& label(bool showsCoins) {
    SceneObject& o = world.createObject("coins");
    o.setActive(false);
    Text& t = o.attach<Text>();
    CashUpdate& c = o.attach<CashUpdate>();
    c.CoinsText = &t;
    c.Coins = showsCoins;
    o.setActive(true);
    return c;
  }
  World world;
};

TEST_F(CoinLabelTest, ShowsTheBalanceBeforeItsFirstFrameAndFollowsTheWallet) {
  world.prefs().setInt("Coins", 1250);
  CashUpdate& c = label(true);
  Text& text = *c.CoinsText;
  EXPECT_EQ(text.text(), "");
  world.frame();
  EXPECT_EQ(text.text(), "1250");  // plain decimal, no grouping
  // The label changes with no frame in between: the wallet calls it from within setCoins().
  CashManager::Instance(world).setCoins(1300);
  EXPECT_EQ(text.text(), "1300");
}

TEST_F(CoinLabelTest, LabelWithoutTheFlagShowsNothingAndIsNeverCalled) {
  CashUpdate& c = label(false);
  world.frame();
  CashManager::Instance(world).setCoins(99);
  EXPECT_EQ(c.CoinsText->text(), "");
  // The empty text alone could mean a call that did nothing; the count shows that there is no
  // subscription.
  EXPECT_EQ(CashManager::Instance(world).subscriberCount(), 0u);
}

TEST_F(CoinLabelTest, DisabledLabelKeepsItsOldTextAndDirectWritesShowOnlyAfterTheNextChange) {
  CashUpdate& c = label(true);
  world.frame();
  c.sceneObject().setActive(false);
  // The label misses this change while it is off, and switching it on again does not read the
  // balance, so it still shows the 0 from its first frame.
  CashManager::Instance(world).setCoins(70);
  c.sceneObject().setActive(true);
  EXPECT_EQ(c.CoinsText->text(), "0");
  world.prefs().setInt("Coins", 90);  // the scorers write the store directly
  world.frame();
  EXPECT_EQ(c.CoinsText->text(), "0");
  CashManager::Instance(world).setCoins(95);
  EXPECT_EQ(c.CoinsText->text(), "95");
}

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    SceneObject& o = world.createObject("label");
    o.setActive(false);
    text = &o.attach<Text>();
    text->setText("120");
    text->setColor(Color(0.5f, 0.5f, 0.5f, 1));
    anim = &o.attach<Animation>();
    anim->addClip("pulse", 0.25f);
    animator = &o.attach<AnimateTextOnChange>();
    o.setActive(true);
  }
  // Half a frame is added before the cast, so a product just under a whole number, such as 65.999,
  // gives 66 frames and not 65.
  void playSeconds(double s) { world.frames(static_cast<uint64_t>(s * world.fps() + 0.5)); }
  World world;
  Text* text;
  Animation* anim;
  AnimateTextOnChange* animator;
};

TEST_F(AnimatorTest, NothingVisibleHappensDuringTheFirstSecond) {
  animator->changeColorOnChange = true;
  animator->color = Color(0, 1, 0, 1);
  world.frames(2);
  // 120 to 5 is a change that the animator would answer later on; coming two frames after the
  // start, it sets off neither the clip nor the colour.
  text->setText("5");
  world.frames(10);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_EQ(text->color(), Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(AnimatorTest, LowerValueTurnsRedHigherKeepsTheColourAndTextCountsAsZero) {
  animator->changeColorToRedOnLowerValue = true;
  // Keeps a colour from easing back, so what each step leaves can be read without racing the clip.
  animator->permanent = true;
  playSeconds(1.1);
  struct Step {
    const char* text;
    Color expected;
  } steps[] = {{"80", Color(1, 0, 0, 1)}, {"120", Color(1, 0, 0, 1)}, {"abc", Color(1, 0, 0, 1)}};
  text->setColor(Color(0.5f, 0.5f, 0.5f, 1));
  text->setText("80");
  world.frame();
  EXPECT_EQ(text->color(), steps[0].expected);
  EXPECT_TRUE(anim->isPlaying());

  // A grey is put back first, so that a red after a step must come from that step.
  text->setColor(Color(0.2f, 0.2f, 0.2f, 1));
  text->setText("120");  // larger: unchanged
  world.frame();
  EXPECT_EQ(text->color(), Color(0.2f, 0.2f, 0.2f, 1));
  text->setText("abc");  // counts as 0, lower than 120
  world.frame();
  EXPECT_EQ(text->color(), Color(1, 0, 0, 1));
  text->setText("-1");  // lower than 0
  text->setColor(Color(0.2f, 0.2f, 0.2f, 1));
  world.frame();
  EXPECT_EQ(text->color(), Color(1, 0, 0, 1));
}

TEST_F(AnimatorTest, ColourEasesBackToRestingOnceTheAnimationStopsUnlessPermanent) {
  animator->changeColorOnChange = true;
  animator->color = Color(0, 1, 0, 1);
  playSeconds(1.1);
  text->setText("121");
  world.frame();
  EXPECT_EQ(text->color(), Color(0, 1, 0, 1));
  // Two seconds cover the 0.25 s clip and the easing after it, checked within 0.01 of the resting
  // 0.5.
  playSeconds(2);
  EXPECT_NEAR(text->color().r, 0.5f, 0.01f);
  EXPECT_NEAR(text->color().g, 0.5f, 0.01f);

  animator->permanent = true;
  text->setText("122");
  world.frame();
  playSeconds(2);
  EXPECT_EQ(text->color(), Color(0, 1, 0, 1));
}

}  // namespace
}  // namespace cd
