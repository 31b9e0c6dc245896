// The main menu's reward panels: the seven-day calendar with its congratulation panel, and the
// spin-and-win wheel with its segments, pegs, lamps, pointer, spin timer and offers.
#include <string>

#include "frontend/menus.h"
#include "platform/physics2d.h"
#include "platform/presentation.h"
#include "rewards/fortune_wheel.h"
#include "rewards/reward_timer.h"
#include "rewards/reward_widgets.h"
#include "rewards/timer_for_spin.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

namespace {

constexpr float kWheelRadius = 4.f;  // where the pointer meets the segments and pegs
// The count stands alone: the wheel gets the lamps through their parent object, not through this
// number.
constexpr int kLamps = 28;

// Attaches a new renderer on every call, so call it once per object. The reference it returns lets
// a caller go on to set the sorting order or hand the renderer to another component.
SpriteRenderer& sprite(SceneObject& o, const std::string& name) {
  SpriteRenderer& r = o.attach<SpriteRenderer>();
  r.setSprite(name);
  return r;
}

}  // namespace

// The timer sits on an object of its own beside the panel, so hiding the panel does not deactivate
// it. The rest of the function builds the panel's parts and hands the timer pointers to those it
// has to switch or rewrite.
void buildDailyRewards(World& w, SceneObject& canvas) {
  SceneObject& timerObject = w.createObject("RewardTimer", &canvas);
  auto& timer = timerObject.attach<RewardTimer>();

  SceneObject& p = panel(w, &canvas, "DailyRewards", false);
  timer.rewardPanel = &p;
  label(w, p, "Title", "Daily Rewards");
  timer.timeText = &label(w, p, "Countdown", "");
  for (int i = 0; i < RewardTimer::kSlots; ++i) {
    // Slots count from 0 and the visible days from 1: slot 0 is named "Day1", reads "Day 1" and
    // passes 0 to ClaimReward.
    const auto s = static_cast<std::size_t>(i);
    SceneObject& slot = panel(w, &p, "Day" + std::to_string(i + 1));
    label(w, slot, "Name", "Day " + std::to_string(i + 1));
    // The amount is read from the timer once, while building, so a later change to slotCoins would
    // not show on this label.
    label(w, slot, "Coins", std::to_string(timer.slotCoins[s]) + " coins");
    SceneObject& claim = button(w, slot, "Claim", timer, "ClaimReward", {i}, "Claim");
    alsoOnClick(claim, timer, "claimBtnSound");
    // Claim and Claimed start hidden and Ready starts visible. The timer holds all three objects
    // for each slot.
    claim.setActive(false);
    timer.ClaimBtns[s] = &claim;
    SceneObject& ready = picture(w, slot, "Ready", "reward_ready").sceneObject();
    timer.readyReward[s] = &ready;
    SceneObject& claimed = picture(w, slot, "Claimed", "reward_claimed").sceneObject();
    claimed.setActive(false);
    timer.Claimed[s] = &claimed;
  }
  SceneObject& freeCoins = button(w, p, "FreeCoins", timer, "claimBtnSound", {}, "Watch an ad: 5000 coins");
  // GetReward lives on the button's own object. Its operation is bound second, so it runs after
  // the sound.
  alsoOnClick(freeCoins, freeCoins.attach<GetReward>(), "GetRew");
  SceneObject& close = button(w, p, "Close", timer, "back", {}, "Close");
  alsoOnClick(close, timer, "Exitbtnsound");

  // On top of the calendar; children 1 and 2 are the plain and the doubled looks.
  SceneObject& congrats = panel(w, &p, "Congratulations", false);
  timer.congratesPanel = &congrats;
  // Message has to be created first: it takes child index 0, which leaves 1 for Plain and 2 for
  // Doubled. A new child put in before Doubled would shift those indexes.
  label(w, congrats, "Message", "Congratulations!");
  label(w, congrats, "Plain", "Reward collected");
  label(w, congrats, "Doubled", "Reward doubled!").sceneObject().setActive(false);
  SceneObject& twice = button(w, congrats, "Double", timer, "DoubleReward", {}, "Double it");
  alsoOnClick(twice, timer, "claimBtnSound");
  SceneObject& no = button(w, congrats, "NoThanks", timer, "NotWantDoubleReward", {}, "No thanks");
  alsoOnClick(no, timer, "Exitbtnsound");
}

// Expects wheelPanel to be the object at Canvas/SpinAndWin, with its Close button already made,
// because the lookups and the panelOff arguments below spell out that path.
void buildFortuneWheel(World& w, SceneObject& wheelPanel, mainMenu& menu) {
  w.service<AudioClips>().add("wheel_ting", 0.15f);
  // The menu camera, which holds the menu's listener, is off while the wheel is open.
  w.createObject("Listener", &wheelPanel).attach<AudioListener>();

  auto& config = wheelPanel.attach<Brindle::FortuneWheelConfig>();
  // Eight prizes make eight segments of 360 / 8 = 45 degrees. The peg angles and the trigger width
  // below are written for that count, so they must change along with the list.
  config.prizes = {100, 250, 500, 1000, 150, 2000, 300, 5000};
  config.tingSound = "wheel_ting";
  config.speedMultiplier = 3;
  config.duration = 4;
  config.animationCurve = AnimationCurve({{0, 0, 0, 2}, {1, 1, 0, 0}});  // fast start, easing out
  config.illuminatiDots = {"lamp_off", "lamp_on"};
  auto& wheel = wheelPanel.attach<Brindle::FortuneWheel>();

  SceneObject& ambience = w.createObject("WheelAudio", &wheelPanel);
  ambience.attach<AudioSource>();
  wheel.Audio = &ambience;

  // Segments and pegs hang under the disc and turn with it. The lamps and the pointer are children
  // of the panel instead, so they stay still.
  SceneObject& disc = w.createObject("Wheel", &wheelPanel);
  sprite(disc, "wheel_disc");
  wheel.wheelToRotate = &disc;
  SceneObject& segments = w.createObject("Segments", &disc);
  wheel.wheelPartsParent = &segments;
  // Each trigger area spans 36 of the segment's 45 degrees where the pointer passes; the pegs
  // stand in the gaps between them.
  for (std::size_t i = 0; i < config.prizes.size(); ++i) {
    SceneObject& seg = w.createObject("Segment" + std::to_string(i), &segments);
    auto& part = seg.attach<Brindle::WheelPart>();
    part.spRend = &sprite(seg, i % 2 == 0 ? "segment_light" : "segment_dark");
    auto& area = seg.attach<BoxCollider2D>();
    // A trigger registers the pointer without blocking it. The pegs' colliders further down are
    // not made triggers.
    area.isTrigger = true;
    area.offset = {0, kWheelRadius};
    // Half the width over the radius is 1.3 / 4 = 0.325, the tangent of about 18 degrees, so the
    // area spans about 36 degrees and leaves 9 free between neighbours.
    area.size = {2.6f, 1.f};
    part.valueText = &label(w, seg, "Value", "");
  }
  SceneObject& pegs = w.createObject("Pegs", &disc);
  for (std::size_t i = 0; i < config.prizes.size(); ++i) {
    SceneObject& peg = w.createObject("Peg" + std::to_string(i), &pegs);
    // Half a segment of offset puts each peg on a border: peg 0 at -22.5 degrees, peg 1 at -67.5,
    // peg 7 at -337.5.
    peg.transform().setLocalEulerAngles({0, 0, -(45.f * static_cast<float>(i) + 22.5f)});
    sprite(peg, "peg");
    peg.attach<Brindle::SetSortOrder>().layerID = 2;
    auto& c = peg.attach<CircleCollider2D>();
    // The peg object stays at the hub and only its collider is offset, so the rotation above
    // swings the collider round to the rim. At radius 0.3 it covers about 8.6 degrees there, just
    // inside the 9 degree gap.
    c.offset = {0, kWheelRadius};
    c.radius = 0.3f;
    peg.attach<Brindle::DotForSound>();
  }

  SceneObject& lights = w.createObject("Lights", &wheelPanel);
  wheel.lightsParent = &lights;
  for (int m = 0; m < kLamps; ++m) {
    SceneObject& lamp = w.createObject("Lamp" + std::to_string(m), &lights);
    lamp.attach<Brindle::DotLight>().spRend = &sprite(lamp, "lamp_off");
  }

  SceneObject& pointer = w.createObject("Pointer", &wheelPanel);
  // Placed at the same radius as the trigger areas and pegs, so that they pass under its small
  // collider as the disc turns.
  pointer.transform().setLocalPosition({0, kWheelRadius, 0});
  sprite(pointer, "pointer").setSortingOrder(3);
  pointer.attach<Body2D>();
  pointer.attach<CircleCollider2D>().radius = 0.1f;

  SceneObject& particles = w.createObject("WinParticles", &wheelPanel);
  particles.setActive(false);
  wheel.winParticles = &particles;
  wheel.coinsText = &label(w, wheelPanel, "Coins", "0");
  wheel.selectedText = &label(w, wheelPanel, "Selected", "");
  Text& status = label(w, wheelPanel, "Status", "");

  // Only spinbtnsound is bound here. The Button itself goes to the wheel, and further down to the
  // spin timer as ClaimBtn.
  SceneObject& spin = button(w, wheelPanel, "Spin", wheel, "spinbtnsound", {}, "Spin");
  wheel.spinButton = spin.component<Button>();
  // Without a Close button at this path, closeButton is left unset.
  if (SceneObject* close = w.findPath("Canvas/SpinAndWin/Close")) wheel.closeButton = close->component<Button>();

  SceneObject& timerObject = w.createObject("SpinTimer", &wheelPanel);
  timerObject.setActive(false);  // brought up by the wheel
  auto& timer = timerObject.attach<Brindle::TimerForSpin>();
  timer.spin = &wheel;
  timer.ClaimBtn = spin.component<Button>();
  // The second text is the Spin button's own caption. The button helper makes a "Label" child only
  // for a non-empty caption, so Spin must be built with one for this lookup to work.
  timer.Status = {&status, spin.transform().find("Label")->sceneObject().component<Text>()};
  wheel.timer4Spin = &timer;

  // The offers, on top of the wheel.
  SceneObject& more = panel(w, &wheelPanel, "WatchVideo", false);
  timer.watchVideoPanal = &more;
  label(w, more, "Question", "Watch an ad for another spin?");
  SceneObject& watch = button(w, more, "Watch", timer, "watch_video", {}, "Watch");
  // Runs after watch_video. The path must match the panel's name and place, so renaming WatchVideo
  // means changing it here and on the Close button below.
  alsoOnClick(watch, menu, "panelOff", {"Canvas/SpinAndWin/WatchVideo"});
  SceneObject& notNow = button(w, more, "Close", menu, "panelOff", {"Canvas/SpinAndWin/WatchVideo"}, "Close");
  alsoOnClick(notNow, wheel, "Exitbtnsound");

  // A time-limited offer: it hides itself after five seconds, and while it is up the spin and
  // close buttons are away.
  SceneObject& twice = panel(w, &wheelPanel, "DoubleOffer", false);
  wheel.obj = &twice;
  label(w, twice, "Question", "Double your prize?");
  twice.attach<doubleGold>().timerText = &label(w, twice, "Timer", "");
  // doubleCoinReward gets the objects themselves, whereas the wheel holds their Button components.
  twice.attach<doubleCoinReward>().allObjects = {&spin, w.findPath("Canvas/SpinAndWin/Close")};
  SceneObject& watchTwice = button(w, twice, "Watch", wheel, "watch2X", {}, "Double it");
  alsoOnClick(watchTwice, wheel, "spinbtnsound");
  SceneObject& noThanks = button(w, twice, "NoThanks", menu, "panelOff", {"Canvas/SpinAndWin/DoubleOffer"}, "No thanks");
  alsoOnClick(noThanks, wheel, "Exitbtnsound");
}

}  // namespace cd
