// `citydrive serve [options]`: the game in real time for a person in a browser. The game runs on
// a thread of its own at the run's frame rate, paced by the host's clock; an HTTP and WebSocket
// server on another thread serves the page and passes messages both ways through queues. The page
// shows the game's screens and HUD and sends a player's touches, keys and tilt.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cd {

// `args` are the words after `serve`. Returns the exit status: 0 after Ctrl-C or the game's own
// quit, 2 for a bad option, store, or an address that cannot be served, 3 when the store's final
// commit failed, 4 when the game stopped on an internal error.
int serveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string serveUsage();

}  // namespace cd
