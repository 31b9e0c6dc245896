/*
 * Drives the fill bar, the hold button, the joystick and the car's stat bars inside a running
 * world and checks what they show. Objects are put together in world.buildCopy, with their
 * references and settings filled in by the builder, and the tests then run frames or call the
 * pointer handlers directly. Frames go on while the pace is held at 0, which tells work done in
 * real time from work done in physics steps. Presses, drags and switching off and on are checked
 * at once, with no frame in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "world/scene_fixture.h"
#include "world/scene_utilities.h"

namespace cd {
namespace {

// --- ImageFillBar

class FillBarTest : public SceneFixture {
 protected:
  // The speed and the button are set inside the builder, so they are in place when the finished
  // bar comes back; the first test expects the button to be hidden already at that point.
  ImageFillBar& make(float speed) {
    SceneObject& g = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& bar = w.createObject("bar");
      bar.attach<Image>();
      auto& f = bar.attach<ImageFillBar>();
      f.fillSpeed = speed;
      f.button = button;
      return bar;
    });
    return *g.component<ImageFillBar>();
  }
  SceneObject& button = world.createObject("continue");
};

TEST_F(FillBarTest, FillsOverRealTimeAndShowsTheButtonWhenFull) {
  struct Case {
    float speed;
    double fullAfter;
  };
  // The time to fill is 1 / speed, so 0.2 a second takes 5 s. All passes share one button: from
  // the second pass on it is still showing when make() runs, and the new bar has to hide it again.
  for (const Case& c : {Case{0.2f, 5.0}, Case{0.5f, 2.0}, Case{1.f, 1.0}}) {
    SCOPED_TRACE(c.speed);
    ImageFillBar& bar = make(c.speed);
    Image& img = *bar.component<Image>();
    EXPECT_EQ(bar.imageComponent.get(), &img);
    EXPECT_FLOAT_EQ(img.fillAmount(), 0.f);
    EXPECT_FALSE(button.active());
    world.pace().open({"paused", 0.f});  // a loading screen fills while the game is held
    seconds(c.fullAfter / 2);
    // At speed 1 a single frame adds 1/60, about 0.017, so the tolerance of 0.02 leaves room for
    // one frame more or less.
    EXPECT_NEAR(img.fillAmount(), 0.5f, 0.02f);
    // Stops 0.1 s short of full; the 0.15 s that follow pass the mark by 0.05 s, which is three
    // frames at 60 a second.
    seconds(c.fullAfter / 2 - 0.1);
    EXPECT_FALSE(button.active());
    seconds(0.15);
    EXPECT_FLOAT_EQ(img.fillAmount(), 1.f);
    EXPECT_TRUE(button.active());
    world.pace().closeAll();
    world.destroy(bar.sceneObject());
    world.frame();
  }
}

TEST_F(FillBarTest, ReenablingStartsOverFromEmpty) {
  ImageFillBar& bar = make(0.2f);
  // Longer than the 5 s fill, so the bar is full and the button showing before the restart. The
  // checks after the switch off and on run before any frame, so those two calls alone must empty
  // the bar and hide the button.
  seconds(6);
  ASSERT_TRUE(button.active());
  bar.sceneObject().setActive(false);
  bar.sceneObject().setActive(true);
  EXPECT_FLOAT_EQ(bar.component<Image>()->fillAmount(), 0.f);
  EXPECT_FALSE(button.active());
  seconds(5.1);
  EXPECT_TRUE(button.active());
}

// --- newButton

using HoldButtonTest = SceneFixture;

TEST_F(HoldButtonTest, PressingFollowsPointerAndEndsOnEnableAndDisable) {
  SceneObject& g = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("throttle");
    o.attach<Button>();
    o.attach<newButton>();
    return o;
  });
  Button& b = *g.component<Button>();
  newButton& nb = *g.component<newButton>();
  EXPECT_EQ(nb.button.get(), &b);

  struct Step {
    const char* what;
    std::function<void()> act;
    bool pressing;
  };
  // All steps act on the same button and each starts from the state the last one left, so their
  // order matters. Setting isPressing by hand while the object is hidden or the component is
  // disabled gives the next enable something to clear. Where a step calls pointerUp before
  // pointerDown, the pointer is still down from an earlier step and must be released to make a new
  // press.
  const Step steps[] = {
      {"down", [&] { b.pointerDown(); }, true},
      {"up", [&] { b.pointerUp(); }, false},
      {"down again", [&] { b.pointerDown(); }, true},
      {"object deactivated", [&] { g.setActive(false); }, false},
      {"forced on while hidden", [&] { nb.isPressing = true; }, true},
      {"object activated", [&] { g.setActive(true); }, false},
      {"down after activation", [&] { b.pointerDown(); }, true},
      {"component disabled", [&] { nb.setEnabled(false); }, false},
      {"down while disabled", [&] { b.pointerUp(), b.pointerDown(); }, false},
      {"forced on while disabled", [&] { nb.isPressing = true; }, true},
      {"component enabled", [&] { nb.setEnabled(true); }, false},
      {"up and down", [&] { b.pointerUp(), b.pointerDown(); }, true},
      {"up", [&] { b.pointerUp(); }, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(nb.isPressing, s.pressing) << s.what;
  }
}

// --- JoystickController

class JoystickTest : public SceneFixture {
 protected:
  // Declared before joy and handle, which are looked up from it when the fixture's members are
  // initialised in order.
  SceneObject& stick = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& bg = w.createObject("joystick");
    // Width and height differ on purpose of the radius check: half the width is 100, half the
    // height would be 80.
    bg.attach<UiRect>().setSizeDelta({200, 160});
    auto& bgImage = bg.attach<Image>();
    SceneObject& knob = w.createObject("handle", &bg);
    knob.attach<UiRect>().setSizeDelta({60, 60});
    auto& knobImage = knob.attach<Image>();
    auto& j = bg.attach<JoystickController>();
    j.joystickBackground = bgImage;
    j.joystickHandle = knobImage;
    return bg;
  });
  JoystickController& joy = *stick.component<JoystickController>();
  UiRect& handle = *stick.transform().child(0).sceneObject().component<UiRect>();

  static constexpr Vector2 kCentre{500, 300};
  void press() { joy.pointerDown({kCentre, {}, kCentre}); }
  // Sends one beginDrag and one drag at the same point, measured from kCentre, so press() has to
  // come first with its touch at kCentre.
  void dragTo(Vector2 offset) {
    PointerEventData d{kCentre + offset, offset, kCentre};
    joy.beginDrag(d);
    joy.drag(d);
  }
};

void expectNear(Vector2 a, Vector2 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}

TEST_F(JoystickTest, RadiusIsHalfTheBackgroundWidth) {
  world.frame();
  EXPECT_FLOAT_EQ(joy.joystickRadius, 100.f);
}

TEST_F(JoystickTest, DirectionIsAUnitVectorWhateverTheOffsetAndTheHandleStopsAtTheRadius) {
  world.frame();
  struct Case {
    const char* what;
    Vector2 offset, direction, handleAt;
  };
  // The direction is the offset divided by its length, and the handle follows the offset up to the
  // radius of 100. For (-150, 200) the length is 250, so the direction is (-0.6, 0.8) and the
  // handle stops at (-60, 80). In the last row plain division would give (1, 0), so a zero
  // direction shows that tiny offsets are dropped.
  const Case cases[] = {
      {"5 px right", {5, 0}, {1, 0}, {5, 0}},
      {"100 px right", {100, 0}, {1, 0}, {100, 0}},
      {"300 px right", {300, 0}, {1, 0}, {100, 0}},
      {"40 px down", {0, -40}, {0, -1}, {0, -40}},
      {"diagonal 50 px", {30, 40}, {0.6f, 0.8f}, {30, 40}},
      {"diagonal 250 px", {-150, 200}, {-0.6f, 0.8f}, {-60, 80}},
      {"no offset", {0, 0}, {0, 0}, {0, 0}},
      {"within the dead zone", {0.000005f, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    press();
    expectNear(handle.anchoredPosition(), {0, 0}, c.what);
    dragTo(c.offset);
    expectNear(joy.GetJoystickDirection(), c.direction, c.what);
    expectNear(handle.anchoredPosition(), c.handleAt, c.what);
    // A finished drag sends both calls, and each case must leave the stick centred because the
    // next one reuses it.
    joy.endDrag({});
    joy.pointerUp({});
    expectNear(joy.GetJoystickDirection(), {0, 0}, c.what);
    expectNear(handle.anchoredPosition(), {0, 0}, c.what);
  }
}

TEST_F(JoystickTest, HiddenUnderTheFingerItLetsGoAndShowsAgainPointingNowhere) {
  world.frame();
  press();
  dragTo({0, 80});
  ASSERT_TRUE(joy.isDragging());
  // Neither endDrag nor pointerUp is sent here, so the drag, the press, the direction and the
  // handle must all be reset by the switch off and on.
  stick.setActive(false);
  stick.setActive(true);
  EXPECT_FALSE(joy.isDragging());
  EXPECT_FALSE(joy.isPressed());
  expectNear(joy.GetJoystickDirection(), {0, 0}, "shown again");
  expectNear(handle.anchoredPosition(), {0, 0}, "shown again");
}

TEST_F(JoystickTest, OffsetIsMeasuredFromWhereThePointerWentDown) {
  world.frame();
  // Touches down away from kCentre to show that no fixed centre is used: from (100, 100) to (100,
  // 40) is 60 straight down.
  joy.pointerDown({{100, 100}, {}, {100, 100}});
  EXPECT_EQ(joy.initialTouchPosition, (Vector2{100, 100}));
  // The middle value, which dragTo() fills with the offset, stays zero here, yet the handle is
  // expected 60 down, so the result rests on the positions.
  PointerEventData d{{100, 40}, {}, {100, 100}};
  joy.beginDrag(d);
  joy.drag(d);
  expectNear(joy.GetJoystickDirection(), {0, -1}, "down from the touch point");
  expectNear(handle.anchoredPosition(), {0, -60}, "down from the touch point");
}

// --- carStats

class CarStatsTest : public SceneFixture {
 protected:
  CarStatsTest() : SceneFixture(50) {}  // one physics step per frame
  carStats& stats = *world.buildCopy([](World& w) -> SceneObject& {
                       SceneObject& panel = w.createObject("stats");
                       auto& s = panel.attach<carStats>();
                       Ref<Image>* bars[] = {&s.speed, &s.handling, &s.accelerator, &s.grip, &s.nos};
                       const char* names[] = {"speed", "handling", "accelerator", "grip", "nos"};
                       for (int i = 0; i < 5; ++i) {
                         Image& img = w.createObject(names[i], &panel).attach<Image>();
                         // The expected values below are worked out for bars that start from
                         // empty.
                         img.setFillAmount(0.f);
                         *bars[i] = img;
                       }
                       s.speedValue = 0.8f;
                       s.handlingValue = 0.5f;
                       s.acceleratorValue = 1.f;
                       s.gripValue = 0.3f;
                       s.nosValue = 0.f;
                       return panel;
                     }).component<carStats>();
};

TEST_F(CarStatsTest, BarsGlideTowardTheirValuesEachPhysicsStep) {
  struct Bar {
    const char* name;
    Ref<Image> image;
    float value, perStep;
  };
  // Each step closes a fixed share of the gap that is left: 0.04 for the accelerator, 0.06 for the
  // others. The nos bar has a target of 0 and must not move at all.
  const Bar bars[] = {
      {"speed", stats.speed, 0.8f, 0.06f},         {"handling", stats.handling, 0.5f, 0.06f},
      {"accelerator", stats.accelerator, 1.f, 0.04f}, {"grip", stats.grip, 0.3f, 0.06f},
      {"nos", stats.nos, 0.f, 0.06f},
  };
  world.frame();  // physics-step work begins in the frame after the first, once started
  for (const Bar& b : bars) EXPECT_FLOAT_EQ(b.image->fillAmount(), 0.f) << b.name;
  int done = 0;
  for (int steps : {1, 10, 40}) {
    // The counts 1, 10 and 40 are totals, so the loop runs only the difference: 1, 9 and then 30
    // frames.
    world.frames(static_cast<uint64_t>(steps - done));
    done = steps;
    for (const Bar& b : bars) {
      // After n steps the part of the gap still open is (1 - perStep)^n. For speed that gives 0.8
      // * 0.06 = 0.048 after one step and about 0.369 after ten.
      float expected = b.value * (1.f - std::pow(1.f - b.perStep, static_cast<float>(steps)));
      EXPECT_NEAR(b.image->fillAmount(), expected, 1e-4f) << b.name << " after " << steps << " steps";
    }
  }
  // Paused: no physics steps, the bars stand still.
  float before = stats.speed->fillAmount();
  world.pace().open({"paused", 0.f});
  world.frames(50);
  EXPECT_FLOAT_EQ(stats.speed->fillAmount(), before);
  world.pace().closeAll();
  // The bars only approach their values, so they are given 500 more steps and compared with a
  // tolerance.
  world.frames(500);
  EXPECT_NEAR(stats.accelerator->fillAmount(), 1.f, 1e-3f);
  EXPECT_NEAR(stats.grip->fillAmount(), 0.3f, 1e-3f);
}

TEST_F(CarStatsTest, BarsFollowNewValuesDownAsWellAsUpAndAMissingBarIsSkipped) {
  // Lets the bars settle first, so the next step starts from 0.8 and the expected value is 0.8 -
  // 0.6 * 0.06 = 0.764.
  world.frames(500);
  stats.speedValue = 0.2f;
  stats.grip.reset();
  world.frame();
  EXPECT_NEAR(stats.speed->fillAmount(), 0.8f + (0.2f - 0.8f) * 0.06f, 1e-4f);
  EXPECT_TRUE(logs.empty());
}

}  // namespace
}  // namespace cd
