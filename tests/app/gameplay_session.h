// Plays a script in the gameplay scene on a fresh in-memory store, as `citydrive play SCRIPT
// --scene GamePlay --prefs :memory:` would, and hands back what it printed.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {

inline int playInGameplay(const char* script, const char* name, std::string& output) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  EXPECT_TRUE(parsed.options) << parsed.error;
  if (!parsed.options) return -1;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(script, name));
  output = out.str() + err.str();
  return status;
}

}  // namespace cd
