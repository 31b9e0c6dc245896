// The built-in tour: what `citydrive play` plays without a script.
#pragma once

#include <string_view>

namespace cd {

// The tour as a play script, narrated with `say`.
std::string_view tourScript();

// Sections of the tour kept in files of their own.
std::string_view tourVehicles();  // damage and repair, nitro, the reset and a summoned car

}  // namespace cd
