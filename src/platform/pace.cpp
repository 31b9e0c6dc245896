/*
 * Keeps the list of open holds and, when it changes, writes the smallest pace in it to the world's
 * time scale; a repeated open or an unmatched close writes nothing.
 */
#include "platform/pace.h"

#include <algorithm>

#include "platform/world.h"

namespace cd {

void Pace::open(const PaceHold& hold) {
  if (isOpen(hold)) return;
  open_.push_back(hold);
  apply();
}

void Pace::close(const PaceHold& hold) {
  if (std::erase_if(open_, [&](const PaceHold& h) { return h.name == hold.name; }) > 0) apply();
}

void Pace::closeAll() {
  open_.clear();
  apply();
}

bool Pace::isOpen(const PaceHold& hold) const {
  return std::any_of(open_.begin(), open_.end(), [&](const PaceHold& h) { return h.name == hold.name; });
}

float Pace::value() const {
  // Starting from 1 caps the result: holds of 2 and 1.5 still give 1.
  float pace = 1.f;
  for (const PaceHold& h : open_) pace = std::min(pace, h.pace);
  return pace;
}

void Pace::apply() { world_.setTimeScale(value()); }

}  // namespace cd
