/*
 * Checks easing curves as plain functions, then tweens and tween animations running in a world at
 * 60 frames per second. A tween is made through the Tweens object of the world, set up by chained
 * calls and moved on by frames, so the tests count frames: half a second is 30. They look at
 * values partway and at the end, at whether the completion callback ran and at what is still
 * active. Several tests disturb the run with pauses, kills, destroyed targets or a scene load.
 */
#include "platform/packages/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/world.h"

namespace cd {
namespace {

constexpr float kEps = 1e-4f;

// --- easing curves

TEST(EaseTest, EveryCurveStartsAtZeroEndsAtOneAndRoundTripsItsName) {
  // Walks the enum by number, so the values must run without gaps from 0 and InOutBounce must stay
  // the last one; a curve added after it would be skipped.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    auto e = static_cast<Ease>(i);
    SCOPED_TRACE(std::string(toString(e)));
    EXPECT_NEAR(evaluateEase(e, 0.f), 0.f, kEps);
    EXPECT_NEAR(evaluateEase(e, 1.f), 1.f, kEps);
    // Outside [0, 1] the curve holds its ends.
    EXPECT_NEAR(evaluateEase(e, -3.f), 0.f, kEps);
    EXPECT_NEAR(evaluateEase(e, 7.f), 1.f, kEps);
    EXPECT_EQ(parseEase(toString(e)), e);
  }
  EXPECT_EQ(parseEase("outback"), std::nullopt);
  EXPECT_EQ(parseEase(""), std::nullopt);
}

TEST(EaseTest, KnownValues) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // The values follow from the usual formulas. InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125,
  // InExpo at 0.5 is 2 to the power -5 = 0.03125, and OutBounce at 0.2 is still on its first arc,
  // 7.5625 * 0.04 = 0.3025. An In curve mirrors its Out curve, so InBounce at 0.5 is 1 - 0.765625
  // = 0.234375.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},        {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},        {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},    {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InQuart, 0.5f, 0.0625f},      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InQuint, 0.5f, 0.03125f},     {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InSine, 0.5f, 0.2928932f},    {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.5f, 0.5f},       {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},     {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.1339746f},    {Ease::OutCirc, 0.5f, 0.8660254f},
      {Ease::InBack, 0.5f, -0.0876975f},   {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::InOutBack, 0.5f, 0.5f},       {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InBounce, 0.5f, 0.234375f},   {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::InOutBounce, 0.5f, 0.5f},     {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::InElastic, 0.5f, -0.015625f}, {Ease::InOutElastic, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(toString(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, kEps);
  }
}

TEST(EaseTest, OutBackOvershootsAndInBackDipsBelowZero) {
  float peak = 0, dip = 0;
  for (int i = 0; i <= 100; ++i) {
    float t = static_cast<float>(i) / 100.f;
    peak = std::max(peak, evaluateEase(Ease::OutBack, t));
    dip = std::min(dip, evaluateEase(Ease::InBack, t));
  }
  // The true peak is about 1.1 and the samples are 0.01 apart, so 1.09 is reached without having
  // to hit the peak itself; the dip mirrors it.
  EXPECT_GT(peak, 1.09f);
  EXPECT_LT(dip, -0.09f);
}

// --- tweens in a world

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() : world(WorldConfig{60, 1, &registry}), tweens(Tweens::of(world)) {
    registerTweenOperations(registry);
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
  }

  OperationRegistry registry;
  World world;
  Tweens& tweens;
  std::vector<std::string> logs;
};

TEST_F(TweenTest, DelayedTweenCompletesOnceOnTheFrameItsTimeIsUp) {
  SceneObject& o = world.createObject("pop");
  o.transform().setLocalScale(Vector3::zero());
  int completions = 0;
  uint64_t completedFrame = 0;
  // 30 frames of delay and 30 of growth: frame 45 is halfway, frame 59 is still short of the end,
  // and frame 60 sets the exact final scale and runs the callback.
  Tween t = tweens.scale(o.transform(), 1.f, 0.5f).setEase(Ease::Linear).setDelay(0.5f).onComplete([&] {
    ++completions;
    completedFrame = world.time().frameCount;
  });

  world.frames(30);  // the delay
  EXPECT_NEAR(o.transform().localScale().x, 0.f, kEps);
  world.frames(15);
  EXPECT_NEAR(o.transform().localScale().x, 0.5f, 1e-3f);
  world.frames(14);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(t.active());
  world.frame();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(completedFrame, 60u);
  EXPECT_EQ(o.transform().localScale(), Vector3::one());
  EXPECT_FALSE(t.active());
  world.frames(30);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  SceneObject& o = world.createObject("mover");
  tweens.moveLocalY(o.transform(), 10.f, 0.5f).setEase(Ease::Linear).setDelay(0.5f);
  world.frames(10);
  o.transform().setLocalPosition({3, 4, 5});  // moved by something else during the delay
  // Frame 45 is 15 frames into the 30-frame move. From the y of 4 found when the delay ended, half
  // of the way to 10 is 7; from the y of 0 at creation it would be 5. X and z are left as they
  // were set.
  world.frames(35);
  Vector3 p = o.transform().localPosition();
  EXPECT_FLOAT_EQ(p.x, 3.f);
  EXPECT_NEAR(p.y, 4.f + (10.f - 4.f) * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(p.z, 5.f);
}

TEST_F(TweenTest, RealTimeTweenMovesWhileTheGameIsPausedAndAScaledOneWaits) {
  SceneObject& a = world.createObject("real");
  SceneObject& b = world.createObject("game");
  bool realDone = false;
  tweens.move(a.transform(), {10, 0, 0}, 1.f).setEase(Ease::Linear).setIgnoreTimeScale().onComplete([&] { realDone = true; });
  tweens.move(b.transform(), {10, 0, 0}, 1.f).setEase(Ease::Linear);
  // A time scale of 0 stops game time, not frames, so the tween that ignores the scale still
  // covers half its way in 30 of its 60 frames.
  world.pace().open({"paused", 0.f});
  world.frames(30);
  EXPECT_NEAR(a.transform().position().x, 5.f, 1e-3f);
  EXPECT_EQ(b.transform().position().x, 0.f);
  world.frames(30);
  EXPECT_TRUE(realDone);
  EXPECT_EQ(b.transform().position().x, 0.f);

  // At half speed the game-time tween takes two real seconds.
  world.pace().closeAll();
  world.pace().open({"half speed", 0.5f});
  // 60 frames at half speed are half a second of game time, so the tween, which had not moved
  // while paused, is at 5.
  world.frames(60);
  EXPECT_NEAR(b.transform().position().x, 5.f, 1e-3f);
}

TEST_F(TweenTest, DestroyedTargetEndsTheTweenSilently) {
  SceneObject& o = world.createObject("doomed");
  Text& label = world.createObject("label").attach<Text>();
  int completions = 0;
  Tween moving = tweens.moveLocal(o.transform(), {0, 5, 0}, 1.f).onComplete([&] { ++completions; });
  Tween fading = tweens.fade(label, 0.f, 1.f).onComplete([&] { ++completions; });
  // A number tween has no target of its own; the link ties its life to the object, and without it
  // the tween would run on and complete.
  Tween counting = tweens.value(0, 1, 1.f, [](float) {}).setLink(o).onComplete([&] { ++completions; });
  world.frames(20);
  world.destroy(o);
  world.destroy(label.sceneObject());
  world.frames(60);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(moving.active());
  EXPECT_FALSE(fading.active());
  EXPECT_FALSE(counting.active());
  EXPECT_EQ(tweens.activeCount(), 0u);
  // Handles to ended tweens are harmless.
  moving.setEase(Ease::InQuad).kill(true);
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, ChainedFromCompletionLikeAScaleInAndOut) {
  SceneObject& o = world.createObject("message");
  o.transform().setLocalScale(Vector3::zero());
  float peak = 0;
  bool out = false;
  tweens.scale(o.transform(), 1.f, 0.5f).setEase(Ease::OutBack).onComplete([&] {
    tweens.scale(o.transform(), 0.f, 0.5f).setEase(Ease::InBack).setDelay(1.f).onComplete([&] { out = true; });
  });
  for (int i = 0; i < 30; ++i) {
    world.frame();
    peak = std::max(peak, o.transform().localScale().x);
  }
  EXPECT_GT(peak, 1.05f);  // out-back overshoots
  EXPECT_EQ(o.transform().localScale(), Vector3::one());
  // The second tween was made during frame 30, so its 1.5 s start counting at frame 31.
  world.frames(89);
  EXPECT_FALSE(out);
  // On frame 119 the shrink is 29/30 done, and InBack gives about 0.85 there, leaving a scale of
  // about 0.15. The next frame drops it to exactly 0.
  EXPECT_GT(o.transform().localScale().x, 0.05f);
  EXPECT_TRUE(tweens.isTweening(o));
  world.frame();
  EXPECT_TRUE(out);
  EXPECT_EQ(o.transform().localScale(), Vector3::zero());
  EXPECT_FALSE(tweens.isTweening(o));
}

TEST_F(TweenTest, KillByIdAndByTargetAndPlayPausedById) {
  SceneObject& a = world.createObject("a");
  Image& img = a.attach<Image>();
  SceneObject& b = world.createObject("b");
  int completions = 0;
  auto done = [&] { ++completions; };
  tweens.fillAmount(img, 0.f, 1.f).onComplete(done);      // a's component
  tweens.moveLocal(a.transform(), {1, 1, 1}, 1.f).onComplete(done);
  tweens.moveLocal(b.transform(), {2, 0, 0}, 1.f).setId("slide").setEase(Ease::Linear).onComplete(done);
  Tween waiting = tweens.scale(b.transform(), 3.f, 1.f).setId("grow").pause();
  EXPECT_EQ(tweens.activeCount(), 4u);

  world.frames(10);
  // Killing by object also takes the tweens on its components. Without the second argument a kill
  // does not count as completion, so no callback runs.
  EXPECT_EQ(tweens.kill(a), 2);  // the object's and its image's
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(b.transform().localScale(), Vector3::one()) << "paused";

  // With true the tween jumps to its end and runs its callback: b had moved about 0.33 in 10
  // frames and is now at 2.
  EXPECT_EQ(tweens.kill("slide", true), 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(b.transform().localPosition(), (Vector3{2, 0, 0}));

  EXPECT_EQ(tweens.play("grow"), 1);
  EXPECT_TRUE(waiting.isPlaying());
  world.frames(60);
  EXPECT_EQ(b.transform().localScale(), (Vector3{3, 3, 3}));
  EXPECT_EQ(tweens.kill("nothing"), 0);
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, KillFromACompletionCallbackDuringAKill) {
  SceneObject& o = world.createObject("o");
  int completions = 0;
  // The callback removes the tween that the outer kill() has yet to reach, so kill() has to cope
  // with its list changing under it and must count just what it ended itself.
  tweens.moveLocalX(o.transform(), 1.f, 1.f).setId("x").onComplete([&] {
    ++completions;
    tweens.killAll();
  });
  tweens.moveLocalZ(o.transform(), 1.f, 1.f).setId("x").onComplete([&] { ++completions; });
  EXPECT_EQ(tweens.kill("x", true), 1);  // the second was killed by the first's callback
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, TextRevealsAndCountsAndColoursFade) {
  Text& label = world.createObject("score").attach<Text>();
  label.setText("7");
  tweens.text(label, "<b>42</b>", 0.3f, true).setEase(Ease::Linear);
  world.frames(9);  // 0.15 s: one of two characters
  // Tags take no part in the count, so two characters over 18 frames put one on show after 9, and
  // the closing tag is not there yet.
  EXPECT_EQ(label.text(), "<b>4");
  world.frames(9);
  EXPECT_EQ(label.text(), "<b>42</b>");

  label.setText("hello");
  tweens.text(label, "HI", 1.f, false).setEase(Ease::Linear);
  world.frames(30);
  EXPECT_EQ(label.text(), "Hello") << "revealed part, then the rest of the old text";
  world.frames(30);
  EXPECT_EQ(label.text(), "HI");

  tweens.count(label, 0, 10, 1.f).setEase(Ease::Linear);
  world.frames(30);
  EXPECT_EQ(label.text(), "5");
  world.frames(30);
  EXPECT_EQ(label.text(), "10");

  label.setColor({1, 0, 0, 0});
  tweens.fade(label, 1.f, 0.5f).setEase(Ease::OutBack);
  world.frames(15);
  EXPECT_LE(label.color().a, 1.f) << "alpha stays in range through an overshoot";
  world.frames(15);
  EXPECT_EQ(label.color(), (Color{1, 0, 0, 1}));
}

TEST_F(TweenTest, NumberTweenReportsEveryFrameAndYoyoLoopsEndWhereTheyStarted) {
  std::vector<float> values;
  tweens.value(10.f, 20.f, 0.5f, [&](float v) { values.push_back(v); }).setEase(Ease::Linear);
  world.frames(40);
  // 0.5 s gives 30 reports, one per frame, and the 10 frames after the end add none. Index 14 is
  // the 15th frame, half of the way.
  ASSERT_EQ(values.size(), 30u);
  EXPECT_NEAR(values[14], 15.f, 1e-3f);
  EXPECT_FLOAT_EQ(values.back(), 20.f);

  SceneObject& o = world.createObject("bob");
  bool done = false;
  // Two loops of 30 frames: up to 1 at frame 30, halfway back at 45, 0 at 60, with the callback
  // checked after the second.
  tweens.moveLocalY(o.transform(), 1.f, 0.5f).setEase(Ease::Linear).setLoops(2, LoopType::Yoyo).onComplete([&] {
    done = true;
  });
  world.frames(30);
  EXPECT_NEAR(o.transform().localPosition().y, 1.f, 1e-3f);
  world.frames(15);
  EXPECT_NEAR(o.transform().localPosition().y, 0.5f, 1e-3f);
  world.frames(15);
  EXPECT_TRUE(done);
  EXPECT_EQ(o.transform().localPosition().y, 0.f);

  Tween forever = tweens.rotateLocal(o.transform(), {0, 90, 0}, 0.25f).setLoops(-1);
  // Ten seconds are 40 rounds of 0.25 s; a loop count of -1 has no last one.
  world.frames(600);
  EXPECT_TRUE(forever.active());
}

TEST_F(TweenTest, RotationTakesTheShortWayToItsTarget) {
  SceneObject& o = world.createObject("dial");
  o.transform().setEulerAngles({0, 350, 0});
  tweens.rotate(o.transform(), {0, 10, 0}, 1.f).setEase(Ease::Linear);
  world.frames(30);
  // The short way is 20 degrees through 0; the long way round would be at 180 at this moment.
  EXPECT_NEAR(o.transform().eulerAngles().y, 0.f, 0.05f);
  world.frames(30);
  EXPECT_NEAR(Quaternion::angle(o.transform().rotation(), Quaternion::euler(0, 10, 0)), 0.f, 0.05f);
}

TEST_F(TweenTest, TweensSurviveASceneLoadWhileTheirTargetsDoNot) {
  world.scenes().add("one", [](World& w) { w.createObject("thing"); });
  world.scenes().add("two", [](World&) {});
  world.startScene(0);
  SceneObject* thing = world.find("thing");
  ASSERT_NE(thing, nullptr);
  std::vector<float> values;
  tweens.value(0, 1, 1.f, [&](float v) { values.push_back(v); });
  Tween onThing = tweens.scale(thing->transform(), 2.f, 1.f);
  world.frames(10);
  world.scenes().load("two");
  world.frames(60);
  EXPECT_FALSE(onThing.active());
  EXPECT_EQ(values.back(), 1.f) << "the driver is persistent";
  // 60 reports in 70 frames mean that the scene load neither lost nor repeated a frame of the
  // tween.
  EXPECT_EQ(values.size(), 60u);
}

// --- tween animations

class TweenAnimationTest : public TweenTest {
 protected:
  TweenAnimation& animation(SceneObject& o, const std::string& id, TweenAnimation::Kind kind) {
    auto& a = o.attach<TweenAnimation>();
    a.animationId = id;
    a.kind = kind;
    a.duration = 0.5f;
    a.ease = Ease::Linear;
    return a;
  }
};

TEST_F(TweenAnimationTest, PlayByIdRestartsFromTheStartPose) {
  SceneObject& icon = world.createObject("pinataIcon");
  Image& image = icon.attach<Image>();
  TweenAnimation& pop = animation(icon, "Pinata", TweenAnimation::Kind::Scale);
  pop.endVector = {2, 2, 2};
  TweenAnimation& flash = animation(icon, "Flash", TweenAnimation::Kind::Fade);
  flash.endValue = 0.f;
  int completions = 0;
  pop.onComplete = [&] { ++completions; };

  pop.playById("Pinata");
  world.frames(15);
  EXPECT_NEAR(icon.transform().localScale().x, 1.5f, 1e-3f);
  EXPECT_EQ(image.color().a, 1.f) << "only the animation with that id plays";

  EXPECT_EQ(tweens.play("Pinata"), 1);  // again, from the start pose
  // Checked before another frame runs: restarting puts the start scale back at once, and the
  // interrupted first run does not complete, so the count is 1 at the end.
  EXPECT_EQ(icon.transform().localScale(), Vector3::one());
  world.frames(30);
  EXPECT_EQ(icon.transform().localScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(completions, 1);

  Component& target = flash;
  ASSERT_TRUE(world.callOperation(target, "playById", std::vector<OpArg>{std::string("Flash")}));
  world.frames(30);
  EXPECT_EQ(image.color().a, 0.f);
}

TEST_F(TweenAnimationTest, AutoPlayOnEnableAndNothingToAnimateIsReported) {
  SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("banner");
    TweenAnimation& a = animation(g, "Slide", TweenAnimation::Kind::LocalMove);
    a.endVector = {0, 100, 0};
    a.autoPlay = true;
    return g;
  });
  world.frames(30);
  EXPECT_EQ(o.transform().localPosition(), (Vector3{0, 100, 0}));

  TweenAnimation& bad = animation(world.createObject("empty"), "Fill", TweenAnimation::Kind::Fill);
  // A Fill animation needs something to fill, and this object has neither image nor label, so
  // play() logs the reason and starts nothing.
  bad.play();
  EXPECT_FALSE(bad.isPlaying());
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("no image or label"), std::string::npos);
}

}  // namespace
}  // namespace cd
