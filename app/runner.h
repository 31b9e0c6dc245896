// `citydrive play`: runs one simulation headless, frame by frame, from a parsed script, and prints
// what happens. Exit status: 0 when every expectation held, 1 when one failed, 2 when the run could
// not start (bad script, bad option, bad store or a store in use), 3 when the store's final commit
// failed, 4 when the run stopped on an internal error (after committing what it wrote).
#pragma once

#include <chrono>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "platform/preferences.h"
#include "script.h"

namespace cd {

class World;
class OutputRecord;
class PlayerControl;

class PlayRunner {
 public:
  PlayRunner(PlayOptions options, std::ostream& out, std::ostream& err);
  ~PlayRunner();

  // Runs `script` to its end; returns the exit status.
  int run(const script::ParsedScript& script);

  // For a caller that plays the game a step at a time (the simulator's players): `begin` sets the
  // world up on a fresh in-memory store holding `store`, `perform` runs one command as a script
  // would. Expectations and refusals are printed as in a script run.
  bool begin(const std::map<std::string, PrefValue>& store);
  void perform(const script::Command& c);
  // For a caller that plays the game live (the server): `prepare` sets the world up on the store
  // the options name, without starting a scene; `startGame` starts it; `frame` plays one frame;
  // `finish` quits the application, unless the game quit already, prints the summary and returns the
  // exit status (3 when the store's final commit failed).
  bool prepare();
  void startGame();
  void frame() { step(); }
  int finish();
  // Ends a run that stopped on an internal error: what it wrote is saved, one line says why;
  // returns 4.
  int stopped(const std::string& what);
  World& world() { return *world_; }
  bool ended() const { return ended_; }
  // Real time the run played, in the simulation's seconds.
  double realSecondsPlayed() const { return realPlayed_; }

 private:
  struct Seen;
  struct Commands;  // one function per script command
  bool setUp(const std::map<std::string, PrefValue>* store = nullptr, bool start = true);
  // The summary and the store's last word: the exit status of a run that ended.
  int ending();
  bool validate(const script::ParsedScript& s);
  void execute(const script::Command& c);
  void playFrames(double seconds);
  // One frame; a quit the game asked for during it ends the run.
  void step();
  void quit();
  void fail(const script::Command& c, const std::string& expected, const std::string& found);
  void print(const OutputRecord& r);
  void printNote(const std::string& kind, const std::string& text);
  void printSummary();
  void dump(const std::string& path);
  std::string describeShown() const;
  bool shown(const std::string& text) const;

  PlayOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<World> world_;
  std::unique_ptr<PlayerControl> control_;
  std::unique_ptr<Seen> seen_;
  std::string scriptName_;
  bool failed_ = false;
  double realPlayed_ = 0;
  bool ended_ = false;
  bool summarised_ = false;  // nothing is printed after the summary, not even the world's teardown
  std::chrono::steady_clock::time_point hostStart_;
  int startScene_ = 0;
};

}  // namespace cd
