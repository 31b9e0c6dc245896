// The built-in tour: what `citydrive play` plays without a script.
#pragma once

#include <string_view>

namespace cd {

// The tour as a play script, narrated with `say`.
std::string_view tourScript();

// Sections of the tour, each in a file of its own (tour_<topic>.cpp).
std::string_view tourDailyRewards();       // in the main menu on a first run
std::string_view tourChallengesSection();  // in the city: jumps, a speed trap and a drift course
std::string_view tourStory();              // in the city's west side: abilities, the dog, pedestrians, story mission one
std::string_view tourFortuneWheel();       // in the main menu with no panel open, at the end
std::string_view tourHunting();            // in the city, on foot by the player's car: a hunting run won with ten pinatas

}  // namespace cd
