// The one owner of the game time scale. Whatever sets the game's pace (a pause panel, a slow-motion
// offer) opens its hold when it shows and closes it when it goes; the scale is the slowest pace of
// what is open, 1 when nothing is. Closing one therefore returns to the pace of what stays open, and
// no closing can run the game faster than an open panel asks. Nothing else writes the scale.
//
//   constexpr PaceHold kPausePanel{"pause panel", 0.f};
//   world.pace().open(kPausePanel);   // scale 0
//   world.pace().close(kPausePanel);  // back to the pace of what is still open
//
// Leaving a scene closes everything: every scene load starts at pace 1.
#pragma once

#include <string_view>
#include <vector>

namespace cd {

class World;

// One kind of thing that sets the pace while it is open. Holds are told apart by name.
struct PaceHold {
  std::string_view name;
  float pace;
};

class Pace {
 public:
  explicit Pace(World& world) : world_(world) {}

  // Opening one already open, or closing one that is not, changes nothing.
  void open(const PaceHold& hold);
  void close(const PaceHold& hold);
  void closeAll();
  bool isOpen(const PaceHold& hold) const;
  // The pace of what is open: the slowest of them, 1 when nothing is.
  float value() const;

 private:
  void apply();
  World& world_;
  std::vector<PaceHold> open_;  // in the order they opened
};

}  // namespace cd
