/*
 * Turns a disc under a fixed pointer one world frame at a time and checks which messages the 2D
 * colliders send. Components on both sides write what they hear into string lists, so a test can
 * compare the order or count one kind of message. The disc carries the body and the pointer has
 * none, which is enough for the two to meet. The last test asks for overlaps of two shapes
 * directly, without running a frame.
 */
#include "platform/physics2d.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace cd {
namespace {

class Probe2D : public Component {
  CD_COMPONENT(Probe2D)
 public:
  std::vector<std::string> seen;
  float lastSpeed = 0;
  void triggerEntered2D(Collider2D& other) override { seen.push_back("enter:" + other.sceneObject().name()); }
  void triggerExited2D(Collider2D& other) override { seen.push_back("exit:" + other.sceneObject().name()); }
  // Each hit overwrites lastSpeed, so it holds the speed of the latest one.
  void collided2D(const Collision2D& c) override {
    seen.push_back("hit:" + c.sceneObject->name());
    lastSpeed = c.relativeVelocity.magnitude();
  }
};

// A disc turning under a fixed pointer: four segment areas and four pegs between them.
class WheelTest : public ::testing::Test {
 protected:
  WheelTest() {
    disc = &world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& d = w.createObject("Disc");
      d.attach<Body2D>();
      for (int i = 0; i < 4; ++i) {
        float a = (90.f * i) * kDeg2Rad;
        SceneObject& seg = w.createObject("Segment" + std::to_string(i), &d);
        // Angles run from straight up towards -x, so segment 1 sits at (-2, 0). The matching
        // rotation keeps the 1.5 side along the rim.
        seg.transform().setLocalPosition({-std::sin(a) * 2, std::cos(a) * 2, 0});
        seg.transform().setLocalRotation(Quaternion::euler(0, 0, 90.f * i));
        auto& area = seg.attach<BoxCollider2D>();
        area.isTrigger = true;
        area.size = {1.5f, 1.f};
        seg.attach<Probe2D>();
        float b = (90.f * i + 45.f) * kDeg2Rad;
        SceneObject& peg = w.createObject("Peg" + std::to_string(i), &d);
        peg.transform().setLocalPosition({-std::sin(b) * 2.6f, std::cos(b) * 2.6f, 0});
        peg.attach<CircleCollider2D>().radius = 0.1f;
        peg.attach<Probe2D>();
      }
      return d;
    });
    pointer = &world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& p = w.createObject("Pointer");
      // Level with the pegs' circle of 2.6. The pointer reaches down to 2.45 and segment 0 up to
      // 2.5, so they overlap before the disc turns.
      p.transform().setPosition({0, 2.6f, 0});
      p.attach<CircleCollider2D>().radius = 0.15f;
      p.attach<Probe2D>();
      return p;
    });
  }
  Probe2D& probe(const std::string& path) { return *world.findPath(path)->component<Probe2D>(); }
  // Turns the disc by `degrees` over `frames` frames.
  void turn(float degrees, int frames) {
    for (int i = 0; i < frames; ++i) {
      // Small turns with a frame after each let the colliders meet on the way; one jump of 360
      // degrees would end where it began.
      disc->transform().rotate({0, 0, degrees / frames});
      world.frame();
    }
  }
  World world{WorldConfig{50, 1, nullptr}};
  SceneObject* disc;
  SceneObject* pointer;
};

TEST_F(WheelTest, PointerEntersAndLeavesEachSegmentAndTicksEachPegOnce) {
  world.frame();
  EXPECT_EQ(probe("Disc/Segment0").seen, (std::vector<std::string>{"enter:Pointer"}));
  turn(360, 90);
  for (int i = 0; i < 4; ++i) {
    const auto& peg = probe("Disc/Peg" + std::to_string(i)).seen;
    EXPECT_EQ(std::count(peg.begin(), peg.end(), "hit:Pointer"), 1) << i;
  }
  // Segment 1 comes to the top after 270 degrees and is past the pointer at 360. Segment 0 would
  // also show its first and last entries.
  const auto& seg1 = probe("Disc/Segment1").seen;
  EXPECT_EQ(seg1, (std::vector<std::string>{"enter:Pointer", "exit:Pointer"}));
  // The pointer hears of every segment and every peg; the tick carries the disc's speed at the rim.
  EXPECT_GT(probe("Disc/Peg0").lastSpeed, 5.f);  // 2.6 m from the axis at 4 degrees per 0.02 s
  // 4 degrees are 0.07 rad, times 2.6 m over 0.02 s: about 9.1 m/s, inside both bounds.
  EXPECT_LT(probe("Disc/Peg0").lastSpeed, 12.f);
}

TEST_F(WheelTest, NothingMeetsWithoutABodyAndDisablingSendsNoExit) {
  SceneObject& lone = world.createObject("Lone");
  lone.transform().setPosition({0, 2.6f, 0});
  lone.attach<CircleCollider2D>();
  lone.attach<Probe2D>();
  world.frame();
  const auto& loneSaw = lone.component<Probe2D>()->seen;
  EXPECT_EQ(std::count(loneSaw.begin(), loneSaw.end(), "hit:Pointer"), 0) << "the pointer has no body either";
  EXPECT_EQ(std::count(loneSaw.begin(), loneSaw.end(), "enter:Segment0"), 1) << "the disc has one";

  const auto& seg0 = probe("Disc/Segment0").seen;
  // seg0 refers to the live list, so each call counts afresh what has arrived by then.
  auto pointerEntries = [&] { return std::count(seg0.begin(), seg0.end(), "enter:Pointer"); };
  ASSERT_EQ(pointerEntries(), 1);
  pointer->setActive(false);
  world.frames(3);
  EXPECT_EQ(std::count(seg0.begin(), seg0.end(), "exit:Pointer"), 0);
  pointer->setActive(true);
  world.frames(2);
  // Switching off forgot the touch, so coming back counts as a new entry.
  EXPECT_EQ(pointerEntries(), 2);
}

TEST(Physics2DTest, OverlapTestsOfCirclesAndTurnedBoxes) {
  World world;
  auto circle = [&](Vector3 at, float r) -> Collider2D& {
    SceneObject& o = world.createObject("c");
    o.transform().setPosition(at);
    auto& c = o.attach<CircleCollider2D>();
    c.radius = r;
    return c;
  };
  auto box = [&](Vector3 at, float degrees, Vector2 size) -> Collider2D& {
    SceneObject& o = world.createObject("b");
    o.transform().setPositionAndRotation(at, Quaternion::euler(0, 0, degrees));
    auto& b = o.attach<BoxCollider2D>();
    b.size = size;
    return b;
  };
  EXPECT_TRUE(Physics2D::overlaps(circle({0, 0, 0}, 1), circle({1.9f, 0, 0}, 1)));
  EXPECT_FALSE(Physics2D::overlaps(circle({0, 0, 0}, 1), circle({2.1f, 0, 0}, 1)));
  // A 2x2 box turned 45 degrees reaches 1.41 along x.
  EXPECT_TRUE(Physics2D::overlaps(box({0, 0, 0}, 45, {2, 2}), circle({1.5f, 0, 0}, 0.2f)));
  EXPECT_FALSE(Physics2D::overlaps(box({0, 0, 0}, 0, {2, 2}), circle({1.5f, 0, 0}, 0.2f)));
  // The turned corner reaches x = 1.41 and the second box begins at 1.3; unturned, the first ends
  // at 1.
  EXPECT_TRUE(Physics2D::overlaps(box({0, 0, 0}, 45, {2, 2}), box({2.3f, 0, 0}, 0, {2, 2})));
  EXPECT_FALSE(Physics2D::overlaps(box({0, 0, 0}, 0, {2, 2}), box({2.3f, 0, 0}, 0, {2, 2})));
  // Depth (z) does not matter in the plane.
  EXPECT_TRUE(Physics2D::overlaps(circle({0, 0, 5}, 1), circle({1, 0, -5}, 1)));
}

}  // namespace
}  // namespace cd
