/*
 * Runs a prize wheel: it lays out segments and lamps, turns the disc and pays the prize of the
 * segment selected when it stops. StartSpin() starts the spin routine, while segment triggers keep
 * updating the selection through setSelectedReward(). When its time is up, spin() fixes wonPrize_,
 * pays the wallet and starts the win effect, which ends in handOver(), where the wheel's own
 * counter gets the prize. AnimateWheel() stops all of the wheel's routines before it restarts the
 * lamps, so whatever must keep running has to be started after that call.
 */
#include "rewards/fortune_wheel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ads/ads_package_handler.h"
#include "frontend/sound.h"
#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/physics2d.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "rewards/timer_for_spin.h"

namespace cd::Brindle {

namespace {

void show(const Ref<Text>& label, const std::string& text) {
  if (Text* t = label.get()) t->setText(text);
}

// The text form of a started routine, as the wheel's log line writes it.
std::string describe(RoutineHandle h) {
  return "Routine(" + std::to_string(h.slot) + ":" + std::to_string(h.generation) + ")";
}

}  // namespace

// --- FortuneWheelConfig

FortuneWheelConfig* FortuneWheelConfig::Instance(World& w) {
  // The config found is kept in the world's slot and searched for again only while that slot is
  // empty. With none in the scene the result is null, which callers must test.
  Ref<FortuneWheelConfig>& slot = w.instance<FortuneWheelConfig>();
  if (!slot) slot = w.findFirst<FortuneWheelConfig>(true);
  return slot.get();
}

std::string FortuneWheelConfig::GetValueFormated(int val) {
  std::string digits = std::to_string(val < 0 ? -static_cast<long long>(val) : static_cast<long long>(val));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever a multiple of three digits is left: for 12500 that is at i = 2, with 3
    // of the 5 digits to come, giving 12,500.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return val < 0 ? "-" + out : out;
}

void FortuneWheelConfig::firstFrame() {
  if (SceneObject* holder = Audio.get())
    if (AudioSource* s = holder->component<AudioSource>()) s->setEnabled(false);
}

// --- FortuneWheel

FortuneWheel* FortuneWheel::Instance(World& w) {
  Ref<FortuneWheel>& slot = w.service<Ref<FortuneWheel>>();  // the lazily found one
  if (!slot) slot = w.findFirst<FortuneWheel>(true);
  return slot.get();
}

int FortuneWheel::rewardCount() const {
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  return config ? static_cast<int>(config->prizes.size()) : 0;
}

int FortuneWheel::selectedPrize() const {
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  if (!config || _selectReward < 0 || _selectReward >= static_cast<int>(config->prizes.size())) return 0;
  return config->prizes[static_cast<std::size_t>(_selectReward)];
}

void FortuneWheel::setCoins(int v) {
  _coins = v;
  show(coinsText, FortuneWheelConfig::GetValueFormated(v));
}

void FortuneWheel::setSelectedReward(int v) {
  // The inner max keeps the upper bound from falling below the lower one when there are no prizes,
  // which std::clamp does not allow. With 8 prizes an index of 9 becomes 7.
  _selectReward = std::clamp(v, 0, std::max(0, rewardCount() - 1));
  // The label shows a prize only during a spin, so a caller that wants it blank must clear
  // spinning first, as handOver() does.
  show(selectedText, spinning ? FortuneWheelConfig::GetValueFormated(selectedPrize()) : std::string());
}

int FortuneWheel::targetToStopOn() { return world().random().range(0, 12); }

void FortuneWheel::created() {
  world().instance<FortuneWheel>() = this;
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  if (config) dots = config->illuminatiDots;
  setCoins(world().prefs().getInt(COINS_COUNT, 0));
  if (TimerForSpin* t = timer4Spin.get()) t->sceneObject().setActive(true);
  spinning = false;

  const int prizes = rewardCount();
  anglePerReward = prizes > 0 ? static_cast<float>(360 / prizes) : 0.f;
  wheelParts.clear();
  if (SceneObject* parent = wheelPartsParent.get()) {
    for (WheelPart* part : parent->componentsInChildren<WheelPart>(true)) wheelParts.emplace_back(part);
    // Segments are laid out in negative steps, segment 3 of 8 at -135 degrees, so that turning the
    // disc by +135 brings a segment riding on it back to angle 0.
    for (int i = 0; i < prizes && i < static_cast<int>(wheelParts.size()); ++i)
      wheelParts[static_cast<std::size_t>(i)]->transform().setLocalEulerAngles({0, 0, -anglePerReward * i});
  }
  if (static_cast<int>(wheelParts.size()) < prizes)
    world().log().error("FortuneWheel: " + std::to_string(wheelParts.size()) + " segments for " +
                        std::to_string(prizes) + " prizes");

  lightObjs.clear();
  if (SceneObject* parent = lightsParent.get())
    for (DotLight* lamp : parent->componentsInChildren<DotLight>(true)) lightObjs.emplace_back(lamp);
  const int n = lightCount();
  if (n < 7) world().log().error("FortuneWheel: " + std::to_string(n) + " lamps, at least 7 are needed");
  // With 17 lamps there are 24 places of 15 degrees, and lamp 7 lands on place 14 at -210.
  anglePerLight = static_cast<float>(360 / (n + 7));
  // The ring has n + 7 places; places 7 to 13 stay empty.
  for (int m = 0; m < n; ++m) {
    const int p = m < 7 ? m : m + 7;
    lightObjs[static_cast<std::size_t>(m)]->transform().setLocalEulerAngles({0, 0, -anglePerLight * p});
  }

  audSource.clear();
  for (int i = 0; i < kTickSources; ++i) {
    AudioSource& s = sceneObject().attach<AudioSource>();
    s.setPlayOnAwake(false);
    s.setLoop(false);
    audSource.emplace_back(&s);
  }
  AnimateWheel(true);
}

void FortuneWheel::enabled() {
  if (SceneObject* holder = Audio.get())
    if (AudioSource* s = holder->component<AudioSource>()) s->setEnabled(true);
  AnimateWheel(true);
  // Every routine was stopped above, so nothing turns: a spin cut off before is over.
  spinning = false;
  handOverDue_ = false;
  offerButtons(true);
  setActive(data, false);
}

void FortuneWheel::disabled() {
  if (SceneObject* holder = Audio.get())
    if (AudioSource* s = holder->component<AudioSource>()) s->setEnabled(false);
  setActive(data, true);
  // The application's pause reaches only an open wheel; a closed one has its counter stored
  // already, and the pause commits it.
  world().prefs().setInt(COINS_COUNT, _coins);
}

void FortuneWheel::appPaused(bool paused) {
  if (!paused) return;
  world().prefs().setInt(COINS_COUNT, _coins);
  world().prefs().save();
}

void FortuneWheel::setLamp(int m, const std::string& sprite) {
  if (m < 0 || m >= lightCount()) return;
  if (DotLight* lamp = lightObjs[static_cast<std::size_t>(m)].get())
    if (SpriteRenderer* r = lamp->spRend.get()) r->setSprite(sprite);
}

// Chooses between two lamp shows: blinking at rest, running pairs during a spin. Either way it
// first ends all the wheel's routines, including a spin, a count-up or a waiting offer.
void FortuneWheel::AnimateWheel(bool playAnim) {
  // A routine that ends itself this way still finishes the step it is in.
  stopAllRoutines();
  for (int m = 0; m < lightCount(); ++m) setLamp(m, dots[0]);
  if (!sceneObject().activeInScene()) return;
  if (playAnim) {
    startRoutine(idle(dots[0], dots[1]));
  } else {
    startRoutine(chaser(0));
    startRoutine(chaser(10));
    startRoutine(chaser(20));
  }
}

Routine FortuneWheel::idle(std::string a, std::string b) {
  for (;;) {
    co_await WaitSeconds{0.2f};
    ++count;
    for (int m = 0; m < lightCount(); ++m) setLamp(m, m % 2 == 0 ? a : b);
    // The threshold is drawn anew on each beat, from 10 up. Counts below 10 therefore go on
    // blinking, with even and odd lamps trading sprites, and after that a sweep grows more likely
    // with each beat.
    if (count < world().random().range(10, 30)) {
      std::swap(a, b);
      continue;
    }
    // The sweep: one lamp after another, then blinking again.
    for (int k = 0; k < lightCount(); ++k) {
      setLamp(k, dots[1]);
      co_await WaitSeconds{0.05f};
      setLamp(k, dots[0]);
      co_await NextFrame{};
    }
    count = 0;
    a = dots[0];
    b = dots[1];
  }
}

// Lights two neighbouring lamps for 0.1 s, then moves on by two. A pair must fit whole: with 17
// lamps the last is 14 and 15, then k = 16 sends it back to 0. A start beyond the ring, such as 20
// here, also begins again at 0.
Routine FortuneWheel::chaser(int k) {
  for (;;) {
    co_await WaitSeconds{0.05f};
    if (k < lightCount() - 1) {
      setLamp(k, dots[1]);
      setLamp(k + 1, dots[1]);
      co_await WaitSeconds{0.1f};
      setLamp(k, dots[0]);
      setLamp(k + 1, dots[0]);
      k += 2;
    } else {
      k = 0;
    }
  }
}

void FortuneWheel::StartSpin() {
  if (spinning) return;
  const int t = targetToStopOn();
  // Stops every routine, so the spin may only be started below it.
  AnimateWheel(false);
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  if (!config || !sceneObject().activeInScene()) return;
  // The target is whole turns plus t segments: t = 3 at 45 degrees with a multiplier of 5 gives
  // 135 + 1800 = 1935.
  startRoutine(spin(static_cast<float>(config->duration), anglePerReward * t + 360.f * config->speedMultiplier));
}

void FortuneWheel::offerButtons(bool offered) {
  if (Button* b = spinButton.get()) b->setInteractable(offered && _coins >= cost);
  if (Button* b = closeButton.get()) b->setInteractable(offered);
}

Routine FortuneWheel::spin(float time, float angle) {
  spinning = true;
  offerButtons(false);
  SceneObject* disc = wheelToRotate.get();
  if (!disc) co_return;
  float e = 0;
  const float s = disc->transform().localEulerAngles().z;
  // The target is absolute, so only the way left to it is eased. From s = 90 to 1935 d is 1845,
  // and a curve value of 0.5 puts the disc at 1012.5.
  const float d = angle - s;
  while (e < time) {
    // Disc and config are fetched again after every wait, since either may be gone by the next
    // frame.
    disc = wheelToRotate.get();
    FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
    if (!disc || !config) co_return;
    disc->transform().setLocalEulerAngles({0, 0, s + d * config->animationCurve.evaluate(e / time)});
    e += world().time().frameTime;
    co_await NextFrame{};
  }
  disc = wheelToRotate.get();
  if (!disc) co_return;
  // Fixed now, because trigger areas and handOver() can still change the selection while the prize
  // is being paid and shown.
  wonPrize_ = selectedPrize();
  RoutineHandle first = startRoutine(countUp(coinsText, addCoins(_coins, wonPrize_), _coins));
  world().log().info("A" + describe(first));
  disc->transform().setLocalEulerAngles({0, 0, angle});
  handOverDue_ = true;
  startRoutine(winEffect());
  startRoutine(countUp(coinsText, addCoins(_coins, wonPrize_), _coins));
  // _coins does not include the prize until handOver(), so each sum adds it to the old counter:
  // 1000 and a prize of 500 make 1500. The wallet is paid at once, without waiting for the
  // hand-over.
  world().prefs().setInt(std::string(keys::LevelPoints), addCoins(_coins, wonPrize_));
  CashManager& wallet = CashManager::Instance(world());
  wallet.setCoins(addCoins(wallet.Coins(), wonPrize_));
  startRoutine(offer());
}

// Shows the doubling offer after 2 s, half a second before the win effect hands the prize over.
// This wait and the 1.5 s count-up must stay shorter than kWinSeconds, or the routine stop in
// handOver() would cut them off.
Routine FortuneWheel::offer() {
  co_await WaitSeconds{kOfferSeconds};
  setActive(obj, true);
}

Routine FortuneWheel::winEffect() {
  setActive(winParticles, true);
  co_await WaitSeconds{kWinSeconds};
  setActive(winParticles, false);
  handOver();
}

void FortuneWheel::handOver() {
  // The restart of the lamps ends the win effect this runs in after this step.
  AnimateWheel(true);
  // Cleared before setSelectedReward(0), which would otherwise show the prize of segment 0 instead
  // of an empty label.
  spinning = false;
  offerButtons(true);  // the spin button as the counter stood before the prize, the close button
  setCoins(addCoins(_coins, wonPrize_));
  setSelectedReward(0);
  handOverDue_ = false;
}

Routine FortuneWheel::countUp(Ref<Text> l, int g, int h) {
  show(l, std::to_string(h));
  float elapsed = 0;
  for (;;) {
    co_await NextFrame{};
    elapsed += world().time().frameTime;
    if (elapsed >= kCountUpSeconds) break;
    const float f = std::min(std::max(elapsed / kCountUpSeconds, 0.f), 1.f);
    // In double: the difference of two counts may not fit an int.
    const double shown = static_cast<double>(h) + (static_cast<double>(g) - h) * static_cast<double>(f);
    show(l, FortuneWheelConfig::GetValueFormated(static_cast<int>(std::clamp<double>(shown, INT_MIN, INT_MAX))));
  }
  // The loop ends without drawing the full time, so the exact goal is written here.
  show(l, FortuneWheelConfig::GetValueFormated(g));
}

void FortuneWheel::watch2X() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  if (!ads) return;
  Ref<FortuneWheel> self(this);
  ads->ShowRewardedVideo([self] {
    if (FortuneWheel* w = self.get()) w->doubleCoin();
  });
}

void FortuneWheel::doubleCoin() {
  // The doubling pays the prize that was won, whatever the selection reads by now.
  if (sceneObject().activeInScene()) {
    // Doubled before the spin's own hand-over (the game stood still under the ad): that one is
    // done first, or its restart of the lamps would end the doubled settling.
    if (handOverDue_) handOver();
    // This second win effect ends in another handOver(), which is how the counter gets the prize
    // again: 1000 with a prize of 500 goes to 1500 and then 2000.
    startRoutine(winEffect());
    startRoutine(countUp(coinsText, addCoins(_coins, wonPrize_), addCoins(_coins, _coins)));
  }
  world().prefs().setInt(std::string(keys::LevelPoints), addCoins(wonPrize_, 2LL * _coins));
  CashManager& wallet = CashManager::Instance(world());
  wallet.setCoins(addCoins(wallet.Coins(), wonPrize_));
  setActive(obj, false);
}

void FortuneWheel::PlayHitClip() {
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  for (const Ref<AudioSource>& r : audSource) {
    AudioSource* s = r.get();
    // Takes the first idle source, so ticks can overlap; when all are busy the tick is dropped.
    if (!s || s->isPlaying()) continue;
    if (config) s->setClip(config->tingSound);
    s->play();
    return;
  }
}

void FortuneWheel::HitStart(SpriteRenderer* /*sp*/) { PlayHitClip(); }

void FortuneWheel::spinbtnsound() { soundManager::click(world()); }
void FortuneWheel::Exitbtnsound() { soundManager::click(world()); }

// --- segments, pegs, lamps

void WheelPart::firstFrame() {
  // The place among all children of the parent picks the prize, so segments must stand in prize
  // order with no other object before them. Without a parent it stays 0.
  myIndex = 0;
  if (SceneObject* parent = sceneObject().parent())
    for (std::size_t i = 0; i < parent->children().size(); ++i)
      if (parent->children()[i].get() == &sceneObject()) myIndex = static_cast<int>(i);
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(world());
  if (config && myIndex < static_cast<int>(config->prizes.size()))
    show(valueText, std::to_string(config->prizes[static_cast<std::size_t>(myIndex)]));
}

// Each segment entered overwrites the last selection, so the one left when the disc stops is what
// spin() pays. The index is worked out anew and does not depend on firstFrame() having run.
void WheelPart::triggerEntered2D(Collider2D& /*other*/) {
  int index = 0;
  if (SceneObject* parent = sceneObject().parent())
    for (std::size_t i = 0; i < parent->children().size(); ++i)
      if (parent->children()[i].get() == &sceneObject()) index = static_cast<int>(i);
  if (FortuneWheel* wheel = FortuneWheel::Instance(world())) wheel->setSelectedReward(index);
}

void DotForSound::created() {
  if (!pointSprite) pointSprite = component<SpriteRenderer>();
}

void DotForSound::collided2D(const Collision2D& /*collision*/) {
  if (FortuneWheel* wheel = FortuneWheel::Instance(world())) wheel->PlayHitClip();
}

void SetSortOrder::firstFrame() {
  if (SpriteRenderer* r = component<SpriteRenderer>()) r->setSortingOrder(layerID);
}

void registerFortuneWheelOperations(OperationRegistry& ops) {
  ops.add<FortuneWheel>("StartSpin", &FortuneWheel::StartSpin);
  ops.add<FortuneWheel>("watch2X", &FortuneWheel::watch2X);
  ops.add<FortuneWheel>("doubleCoin", &FortuneWheel::doubleCoin);
  ops.add<FortuneWheel>("PlayHitClip", &FortuneWheel::PlayHitClip);
  ops.add<FortuneWheel>("spinbtnsound", &FortuneWheel::spinbtnsound);
  ops.add<FortuneWheel>("Exitbtnsound", &FortuneWheel::Exitbtnsound);
}

}  // namespace cd::Brindle
