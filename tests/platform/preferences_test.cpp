/*
 * Exercises the Preferences key-value store through its public calls and checks the result from
 * outside with plain SQLite connections and raw file bytes. Values go in through typed setters,
 * wait as pending writes, and reach the prefs table when a frame ends or on save, pause, quit or
 * close. The first group runs the same checks on a file store and an in-memory one; the later
 * groups work mostly on files, covering persistence, kills, refusals, unreadable rows and failed
 * commits. Tests with files use their own temporary directory, and a store must be closed before
 * its path is opened again, which is why stores are so often reset or scoped in a block.
 */
#include "platform/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace cd {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the unchanged-file checks rely on. A file
// that cannot be opened reads as an empty string, so an empty result does not prove that the file
// exists.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream is flushed and closed when it goes out of scope, so the
// bytes can be read by others once this returns.
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Gives bare names, not paths, and does not descend into subdirectories. As a set the result is
// independent of directory order, so two listings can be compared directly.
std::set<std::string> listDir(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A plain SQLite connection for looking at (or tampering with) a store from outside.
class RawDb {
 public:
  // SQLITE_OPEN_URI lets a path be given as a file: name with parameters, which rowsInMainFile
  // needs. With the default flags a missing file is created, which is how several tests make
  // foreign databases. A failed open marks the test as failed but does not stop it.
  explicit RawDb(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "raw open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  // The object owns its connection, and a copy would close the same handle a second time.
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs a whole semicolon-separated script and stops at the first statement that fails, leaving
  // the effect of those before it. SQLite allocates the message, so it has to be released with
  // sqlite3_free.
  bool exec(const std::string& sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (msg ? msg : "?");
      sqlite3_free(msg);
    }
    return rc == SQLITE_OK;
  }

  // Every row as its columns joined by '|'.
  std::vector<std::string> rows(const std::string& sql) {
    // Values are converted to text by SQLite, so an integer 1 and a text '1' look alike here;
    // queries that care about the difference select typeof or quote. With key, type and value
    // selected, the integer 1 stored under a reads "a|1|1".
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) row += '|';
        // The text pointer is null for an SQL NULL, and building a string from it would be
        // undefined.
        const unsigned char* t = sqlite3_column_text(st, c);
        row += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      out.push_back(row);
    }
    // Finalizing ends the read, so the next call starts afresh and sees whatever has been
    // committed since.
    sqlite3_finalize(st);
    return out;
  }

  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A fresh directory for one test, removed with all its contents on destruction. Declare it before
// any store or connection that lives inside it, so that those are closed first.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = testing::TempDir() + "prefs_test_XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and tmpl
    // holds the real name afterwards.
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr) << "mkdtemp: " << std::strerror(errno);
    path_ = tmpl;
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Opens a store that is expected to open, and also checks that success leaves the error text
// empty. The checks are non-fatal, so the result may still be null, and a caller that goes on to
// use it at length asserts on it first.
std::unique_ptr<Preferences> openOk(const std::string& path) {
  std::string error;
  auto p = Preferences::open(path, error);
  EXPECT_NE(p, nullptr) << error;
  EXPECT_EQ(error, "");
  return p;
}

// Reads the store's main file alone, as it would be without its -wal.
std::vector<std::string> rowsInMainFile(const std::string& path, const std::string& sql) {
  // immutable=1 tells SQLite that the file cannot change, so it takes no locks and ignores the
  // -wal. That shows what has been checkpointed, while an ordinary connection would also see
  // commits still in the log. The path goes into the URI unescaped and so must hold no character
  // with a meaning there, such as '?' or '#'.
  RawDb raw("file:" + path + "?mode=ro&immutable=1", SQLITE_OPEN_READONLY);
  return raw.rows(sql);
}

// ---------------------------------------------------------------------------------------------
// Reads, writes, defaults and deletes behave the same on a file store and in memory.

enum class Backend { File, Memory };

// Each TEST_P below runs once per backend. A failed assertion in SetUp keeps the test body from
// running, so the bodies may use prefs_ without checking it.
class PrefsBackendTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    prefs_ = GetParam() == Backend::File ? openOk(dir_.file("prefs.db"))
                                         : Preferences::openInMemory();
    ASSERT_NE(prefs_, nullptr);
  }
  // Declared before prefs_, so it is destroyed after it: the store closes while its directory
  // still exists.
  TempDir dir_;
  std::unique_ptr<Preferences> prefs_;
};

TEST_P(PrefsBackendTest, TypedReadsYieldValueOrCallersDefault) {
  Preferences& p = *prefs_;
  p.setInt("lap", 7);
  p.setInt("min", INT_MIN);
  p.setFloat("volume", 0.25f);
  p.setFloat("inf", std::numeric_limits<float>::infinity());
  p.setString("name", "Zoë");
  p.setString("empty", "");

  struct Case {
    const char* key;
    PrefType read;
    PrefValue expected;
  };
  // The defaults differ from all the values stored above, so a returned default cannot be mistaken
  // for a stored value.
  const PrefValue intDef = PrefValue::ofInt(-99);
  const PrefValue floatDef = PrefValue::ofFloat(-9.5f);
  const PrefValue strDef = PrefValue::ofString("default");
  const Case cases[] = {
      {"lap", PrefType::Int, PrefValue::ofInt(7)},
      {"min", PrefType::Int, PrefValue::ofInt(INT_MIN)},
      {"volume", PrefType::Float, PrefValue::ofFloat(0.25f)},
      {"inf", PrefType::Float, PrefValue::ofFloat(std::numeric_limits<float>::infinity())},
      {"name", PrefType::String, PrefValue::ofString("Zoë")},
      {"empty", PrefType::String, PrefValue::ofString("")},
      // Another type than the one stored yields the default, never a conversion.
      {"lap", PrefType::Float, floatDef},
      {"lap", PrefType::String, strDef},
      {"volume", PrefType::Int, intDef},
      {"name", PrefType::Int, intDef},
      {"empty", PrefType::Float, floatDef},
      // Absent keys, including ones that differ only in case.
      {"absent", PrefType::Int, intDef},
      {"Lap", PrefType::Int, intDef},
      {"absent", PrefType::String, strDef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " read as type " + std::to_string(int(c.read)));
    // The result is wrapped in a PrefValue again so that a single comparison serves the three read
    // types.
    PrefValue got;
    switch (c.read) {
      case PrefType::Int: got = PrefValue::ofInt(p.getInt(c.key, intDef.i)); break;
      case PrefType::Float: got = PrefValue::ofFloat(p.getFloat(c.key, floatDef.f)); break;
      case PrefType::String: got = PrefValue::ofString(p.getString(c.key, strDef.s)); break;
    }
    EXPECT_TRUE(got == c.expected);
  }
}

// A key has one value whatever its type. After 3 is replaced by "three", reading an int gives the
// default -1, and after 3.5 replaces that, reading a string gives "d".
TEST_P(PrefsBackendTest, WritingAnotherTypeReplacesTheValue) {
  Preferences& p = *prefs_;
  p.setInt("k", 3);
  p.setString("k", "three");
  EXPECT_EQ(p.getInt("k", -1), -1);
  EXPECT_EQ(p.getString("k"), "three");
  ASSERT_TRUE(p.peek("k").has_value());
  EXPECT_EQ(p.peek("k")->type, PrefType::String);
  p.setFloat("k", 3.5f);
  EXPECT_EQ(p.getString("k", "d"), "d");
  EXPECT_EQ(p.getFloat("k"), 3.5f);
}

TEST_P(PrefsBackendTest, DeleteAndDeleteAll) {
  Preferences& p = *prefs_;
  p.setInt("a", 1);
  p.setString("b", "2");
  p.setFloat("c", 3.f);
  // Commits the three values, so the deletes below act on stored rows and not just on writes still
  // pending.
  p.endFrame();
  EXPECT_TRUE(p.hasKey("a"));
  EXPECT_FALSE(p.hasKey("z"));

  p.deleteKey("a");
  // Deleting a key that does not exist must do nothing and must not disturb the others.
  p.deleteKey("never-there");
  EXPECT_FALSE(p.hasKey("a"));
  // The delete is still uncommitted here, and reads must already reflect it.
  EXPECT_EQ(p.getInt("a", 5), 5);
  EXPECT_FALSE(p.peek("a").has_value());
  EXPECT_TRUE(p.hasKey("b"));

  p.deleteAll();
  EXPECT_FALSE(p.hasKey("b"));
  EXPECT_FALSE(p.hasKey("c"));
  // Writes after deleteAll in the same frame survive it.
  p.setInt("after", 9);
  p.endFrame();
  EXPECT_EQ(p.getInt("after"), 9);
  EXPECT_FALSE(p.hasKey("b"));
}

TEST_P(PrefsBackendTest, WriteObserverSeesSetsAndDeletes) {
  Preferences& p = *prefs_;
  // Written before the observer is set, so its write is not reported, yet deleteAll must still
  // report its removal.
  p.setInt("old", 1);
  std::vector<std::string> seen;
  // A null value pointer means the key was deleted. The callback reads the store from inside the
  // write, so the change has to be complete before the observer is called.
  p.setWriteObserver([&](const std::string& key, const PrefValue* v) {
    std::ostringstream line;
    line << key << '=';
    if (!v) {
      line << "deleted";
    } else if (v->type == PrefType::Int) {
      line << "int:" << v->i;
    } else if (v->type == PrefType::Float) {
      line << "float:" << v->f;
    } else {
      line << "string:" << v->s;
    }
    // The write is already visible when the observer runs.
    line << (p.hasKey(key) ? " (present)" : " (absent)");
    seen.push_back(line.str());
  });
  p.setInt("x", 4);
  p.setFloat("y", 1.5f);
  p.setString("z", "hi");
  p.deleteKey("x");
  p.deleteAll();
  // x is already gone when deleteAll runs, so it is reported as deleted only once. The three
  // remaining keys each get their own report, in the order old, y, z.
  const std::vector<std::string> expected = {
      "x=int:4 (present)",  "y=float:1.5 (present)", "z=string:hi (present)",
      "x=deleted (absent)", "old=deleted (absent)",  "y=deleted (absent)",
      "z=deleted (absent)",
  };
  EXPECT_EQ(seen, expected);
}

// Writes wait for the frame's end or a save on both stores alike (an in-memory store notes only that
// there are some, a file store which keys).
TEST_P(PrefsBackendTest, PendingWritesLastUntilTheNextCommit) {
  Preferences& p = *prefs_;
  // The steps build on each other and cannot be reordered. Deleting "none" right after a save
  // leaves nothing pending because there is nothing to remove, while deleting "fuel" does count as
  // a write. By "delete all" the store still holds "name", so that step has something to delete.
  struct Step {
    const char* what;
    std::function<void()> run;
    bool pending;
  } const steps[] = {
      {"fresh", [] {}, false},
      {"a write", [&] { p.setFloat("fuel", 0.5f); }, true},
      {"the same key again", [&] { p.setFloat("fuel", 0.4f); }, true},
      {"a save", [&] { p.save(); }, false},
      {"a delete of a missing key", [&] { p.deleteKey("none"); }, false},
      {"a delete", [&] { p.deleteKey("fuel"); }, true},
      {"the frame's end", [&] { p.endFrame(); }, false},
      {"a string", [&] { p.setString("name", "x"); }, true},
      {"the frame's end again", [&] { p.endFrame(); }, false},
      {"delete all", [&] { p.deleteAll(); }, true},
      {"a write after it", [&] { p.setInt("Coins", 3); }, true},
      {"a pause", [&] { p.onPause(); }, false},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(p.hasPendingWrites(), s.pending) << s.what;
  }
  // The last commit carried both the deleteAll and the write after it, so Coins must have survived
  // and fuel must be gone.
  EXPECT_EQ(p.getInt("Coins"), 3);
  EXPECT_FALSE(p.hasKey("fuel"));
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefsBackendTest,
                         testing::Values(Backend::File, Backend::Memory),
                         [](const auto& info) {
                           // Gives readable test name suffixes in place of the numbers 0 and 1.
                           return info.param == Backend::File ? "File" : "Memory";
                         });

TEST(PrefsMemory, MemoryPathKeepsNothing) {
  TempDir dir;
  const fs::path cwd = fs::current_path();
  // If the special path were taken for a file name, a file called ":memory:" would appear in the
  // current directory. Moving into the empty temporary directory makes that visible in the listing
  // below.
  fs::current_path(dir.path());
  {
    auto p = openOk(":memory:");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->inMemory());
    p->setInt("a", 1);
    // Saving and quitting have no file to write to, but must work and leave the values readable.
    p->save();
    p->onQuit();
    EXPECT_EQ(p->getInt("a"), 1);
  }
  auto again = openOk(":memory:");
  EXPECT_FALSE(again->hasKey("a"));
  EXPECT_TRUE(listDir(dir.path()).empty());
  // The working directory belongs to the whole process, so it is put back for later tests and
  // before the temporary directory is removed.
  fs::current_path(cwd);
}

// ---------------------------------------------------------------------------------------------
// Persistence and commit timing.

TEST(PrefsPersistence, ValuesRoundTripThroughTheFile) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // Values at the edges of each type. The NaN entry needs a PrefValue comparison that treats NaN
  // as equal to itself, which plain float comparison does not.
  const std::vector<std::pair<std::string, PrefValue>> values = {
      {"int.max", PrefValue::ofInt(INT_MAX)},
      {"int.min", PrefValue::ofInt(INT_MIN)},
      {"float.small", PrefValue::ofFloat(1.17549435e-38f)},
      {"float.third", PrefValue::ofFloat(1.f / 3.f)},
      {"float.negzero", PrefValue::ofFloat(-0.f)},
      {"float.inf", PrefValue::ofFloat(-std::numeric_limits<float>::infinity())},
      {"float.nan", PrefValue::ofFloat(std::numeric_limits<float>::quiet_NaN())},
      {"string.empty", PrefValue::ofString("")},
      {"string.unicode", PrefValue::ofString("日本語 🚗 ñ")},
      {"string.long", PrefValue::ofString(std::string(100000, 'x'))},
  };
  {
    auto p = openOk(path);
    for (const auto& [key, v] : values) {
      if (v.type == PrefType::Int) p->setInt(key, v.i);
      if (v.type == PrefType::Float) p->setFloat(key, v.f);
      if (v.type == PrefType::String) p->setString(key, v.s);
    }
    // The block then ends and closes the store, so the values below come from a new open and not
    // from the first object's memory.
    p->endFrame();
  }
  auto p = openOk(path);
  for (const auto& [key, v] : values) {
    SCOPED_TRACE(key);
    auto got = p->peek(key);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == v);
    if (key == "float.negzero") {
      // As floats -0 and 0 compare equal, so the sign is checked on its own.
      EXPECT_TRUE(std::signbit(got->f));
    }
  }
}

TEST(PrefsPersistence, WritesReachTheFileAtFrameEndOrSave) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  auto p = openOk(path);
  // A second connection sees committed data only, so it tells a write that has reached the file
  // from one held in memory. The four ways to commit are tried in turn: endFrame, save, onPause
  // and onQuit.
  RawDb raw(path, SQLITE_OPEN_READONLY);
  const std::string query = "SELECT key, type, value FROM prefs ORDER BY key";

  p->setInt("a", 1);
  p->setString("b", "x");
  EXPECT_TRUE(p->hasPendingWrites());
  EXPECT_TRUE(raw.rows(query).empty()) << "committed before the frame ended";
  p->endFrame();
  EXPECT_FALSE(p->hasPendingWrites());
  // The middle column is the type tag: 1 marks an int and 3 a string.
  EXPECT_EQ(raw.rows(query), (std::vector<std::string>{"a|1|1", "b|3|x"}));

  p->setInt("a", 2);
  p->save();
  EXPECT_EQ(raw.rows(query), (std::vector<std::string>{"a|1|2", "b|3|x"}));

  p->deleteKey("b");
  p->onPause();
  EXPECT_EQ(raw.rows(query), (std::vector<std::string>{"a|1|2"}));

  p->deleteAll();
  p->onQuit();
  EXPECT_TRUE(raw.rows(query).empty());
}

TEST(PrefsPersistence, ClosingCommitsWhatIsPending) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // The temporary store is destroyed at the end of the statement. That commits the value without
  // any endFrame or save, and frees the path for the open on the next line.
  openOk(path)->setInt("unsaved", 5);
  EXPECT_EQ(openOk(path)->getInt("unsaved"), 5);
  // Closed cleanly: the WAL has been checkpointed away.
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"prefs.db"});
}

TEST(PrefsPersistence, CheckpointsOnlyOnPauseOrPastTheWalLimit) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  auto p = openOk(path);
  const std::string count = "SELECT count(*) FROM prefs";
  // More frames than SQLite's default auto-checkpoint (1000 pages) would allow.
  for (int i = 0; i < 1200; ++i) {
    // The keys repeat, so 1200 commits leave just 10 rows, k0 to k9. Each commit changes a row and
    // so adds at least one page to the WAL, taking it past 1000 pages.
    p->setInt("k" + std::to_string(i % 10), i);
    p->endFrame();
  }
  // The count is 0 and not an error, so the table itself is already in the main file and only the
  // rows are still in the WAL.
  EXPECT_EQ(rowsInMainFile(path, count), std::vector<std::string>{"0"});
  p->onPause();
  EXPECT_EQ(rowsInMainFile(path, count), std::vector<std::string>{"10"});

  // Without a pause the WAL is still bounded.
  for (int i = 0; i < 5000; ++i) {
    // These keys are all different, so the main file can show more than the earlier 10 rows only
    // if a checkpoint ran without a pause.
    p->setInt("w" + std::to_string(i), i);
    p->endFrame();
  }
  EXPECT_GT(std::stoi(rowsInMainFile(path, count).at(0)), 10);
  // 16u << 20 is 16777216 bytes, or 16 MiB.
  EXPECT_LT(fs::file_size(path + "-wal"), 16u << 20);
}

// A child process writes, commits some of it and is killed with SIGKILL; the store must open
// cleanly with exactly what was committed.
TEST(PrefsPersistence, KillNineLosesOnlyUncommittedWrites) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the store directly and not through openOk, because a test failure recorded
    // in the child would never reach the parent. It reports by exit code instead: 2 for a failed
    // open, 3 if the signal did not end it. _exit skips the cleanup and buffered output inherited
    // from the parent.
    std::string error;
    auto p = Preferences::open(path, error);
    if (!p) ::_exit(2);
    // The save commits a=1 and s, and the endFrame after it commits b=2. The three calls after
    // that are never committed, so the parent must find a as 1 and not 100, b still there, and no
    // c.
    p->setInt("a", 1);
    p->setString("s", "saved");
    p->save();
    p->setInt("b", 2);
    p->endFrame();
    p->setInt("c", 3);
    p->setInt("a", 100);
    p->deleteKey("b");
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  // The child has to be gone before the parent opens the store, since a path can be open only once
  // at a time.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(fs::exists(path + "-wal")) << "the commits should still be in the WAL";

  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getInt("a"), 1);
  EXPECT_EQ(p->getString("s"), "saved");
  EXPECT_EQ(p->getInt("b"), 2);
  EXPECT_FALSE(p->hasKey("c"));
  // The recovered store must also take new writes and keep them over a normal close.
  p->setInt("d", 4);
  p.reset();
  EXPECT_EQ(openOk(path)->getInt("d"), 4);
}

// Killed at an arbitrary point of a stream of frames, the store holds whole frames only, and at
// least every frame whose endFrame() had returned.
TEST(PrefsPersistence, KillMidStreamKeepsWholeFrames) {
  constexpr int kKeys = 7;
  for (int killAfter : {1, 150, 900}) {
    SCOPED_TRACE("killed after frame " + std::to_string(killAfter));
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    // The pipe carries the number of each finished frame from the child to the parent, so the
    // parent knows which commits had returned before the kill.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      std::string error;
      auto p = Preferences::open(path, error);
      if (!p) ::_exit(2);
      // Each frame changes three keys in one commit: its number, one of k0 to k6 in turn, and a
      // text naming the frame. A frame stored only in part would leave them disagreeing.
      for (int frame = 1;; ++frame) {
        p->setInt("frame", frame);
        p->setInt("k" + std::to_string(frame % kKeys), frame);
        p->setString("tag", "frame " + std::to_string(frame));
        p->endFrame();
        // Sent only after endFrame has returned, so a reported frame is one the store must not
        // lose.
        if (::write(pipeFds[1], &frame, sizeof frame) != sizeof frame) ::_exit(4);
      }
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end, so if the child dies early the read returns
    // 0 and fails the assertion instead of waiting for ever.
    int reported = 0;
    // Frames are reported in order from 1, so the loop ends with reported equal to killAfter. The
    // child keeps running meanwhile and may be several frames ahead when the signal lands.
    while (reported < killAfter) {
      ASSERT_EQ(::read(pipeFds[0], &reported, sizeof reported),
                static_cast<ssize_t>(sizeof reported));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto p = openOk(path);
    ASSERT_NE(p, nullptr);
    const int frame = p->getInt("frame", -1);
    // The stored frame may be later than the last one read, because the child goes on committing
    // until it dies.
    EXPECT_GE(frame, reported);
    EXPECT_EQ(p->getString("tag"), "frame " + std::to_string(frame));
    // Checks that each k<j> has the value that belongs to the stored frame. With frame 10, k2
    // gives (10 - 2) % 7 = 1 and so expects 9, while k5 gives 5 and expects 5. Adding kKeys before
    // the second remainder handles j greater than frame, where the first one is negative.
    for (int j = 0; j < kKeys; ++j) {
      // The last frame <= `frame` that wrote k<j>.
      int expected = frame - ((frame - j) % kKeys + kKeys) % kKeys;
      // No frame had written this key yet. With frame 3, k5 works out as 3 - 5 = -2, and frames
      // start at 1.
      if (expected < 1) {
        EXPECT_FALSE(p->hasKey("k" + std::to_string(j)));
      } else {
        EXPECT_EQ(p->getInt("k" + std::to_string(j), -1), expected) << "k" << j;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Opening: what is created and what is refused.

TEST(PrefsOpen, MissingFileIsCreatedWithItsDirectories) {
  // Neither a nor a/b exists yet, so the open has to create two levels of directories before the
  // file.
  TempDir dir;
  const std::string path = (dir.path() / "a" / "b" / "prefs.db").string();
  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->path(), path);
  EXPECT_TRUE(fs::is_regular_file(path));
  p->setInt("x", 1);
  p.reset();
  EXPECT_EQ(openOk(path)->getInt("x"), 1);
}

TEST(PrefsOpen, EmptyFileIsANewStore) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // SQLite itself treats a file of zero bytes as an empty database, and the store likewise builds
  // on it instead of refusing it.
  writeBytes(path, "");
  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->hasKey("x"));
  p->setString("x", "y");
  p.reset();
  EXPECT_EQ(openOk(path)->getString("x"), "y");
}

TEST(PrefsOpen, UncreatableDirectoryIsAClearError) {
  TempDir dir;
  // A regular file stands where a directory is needed, so creating "plain/sub" cannot succeed even
  // for root.
  writeBytes(dir.file("plain"), "not a directory");
  const std::string path = dir.file("plain") + "/sub/prefs.db";
  std::string error;
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this text.
  EXPECT_EQ(error.rfind(path + ": cannot create directory", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(readBytes(dir.file("plain")), "not a directory");
}

TEST(PrefsOpen, UnwritableDirectoryIsAClearError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir dir;
  fs::create_directory(dir.path() / "locked");
  // Read and execute allow the directory to be listed and entered, but no file can be created in
  // it.
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string path = (dir.path() / "locked" / "prefs.db").string();
  std::string error;
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  // Write permission is given back before TempDir cleans up, because files in a directory without
  // it could not be deleted.
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

// A store with enough rows to span many pages, closed cleanly.
std::string makeBigStore(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  auto p = openOk(path);
  // 400 values of 200 bytes make 80000 bytes, far more than one 4096-byte page. Nothing is
  // committed explicitly: the store closes on return and that writes the rows, so the caller gets
  // a finished file.
  for (int i = 0; i < 400; ++i) {
    p->setString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
  }
  return path;
}

// One file that must be refused, and why. make runs inside the test, so each case is built in that
// test's own directory.
struct RefusedCase {
  const char* name;
  // Builds the file (or directory) at the returned path.
  std::function<std::string(const TempDir&)> make;
  const char* reason;  // expected in the message
};

// GoogleTest finds this by its name and argument type. Without it a failure would print the
// parameter as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class PrefsRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(PrefsRefusedTest, RefusedWithoutTouchingTheFile) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  const bool isDir = fs::is_directory(path);
  // A directory has no bytes to compare; it is checked for being empty instead.
  const std::string before = isDir ? "" : readBytes(path);
  const auto filesBefore = listDir(dir.path());

  std::string error;
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  // The refusals share one opening, and the text in brackets tells them apart.
  EXPECT_EQ(error.rfind(path + ": not a citydrive preference store (", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  // Catches side files left behind, such as a -wal, -shm or -journal next to a file that is not
  // ours.
  EXPECT_EQ(listDir(dir.path()), filesBefore);
  if (isDir) {
    EXPECT_TRUE(fs::is_empty(path));
  } else {
    // Compared as a plain condition so that a failure does not print the whole binary content.
    EXPECT_TRUE(readBytes(path) == before) << "file bytes changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrefsRefusedTest,
    testing::Values(
        RefusedCase{"Garbage",
                    [](const TempDir& d) {
                      std::string bytes;
                      // Fixed arithmetic gives the same bytes in each run, starting with 7 and
                      // 138, so the file does not begin with SQLite's header text.
                      for (int i = 0; i < 8192; ++i) bytes += char((i * 131 + 7) & 0xff);
                      writeBytes(d.file("prefs.db"), bytes);
                      return d.file("prefs.db");
                    },
                    "file is not a database"},
        RefusedCase{"TextFile",
                    [](const TempDir& d) {
                      // Nine bytes, shorter than SQLite's 100-byte file header.
                      writeBytes(d.file("prefs.db"), "volume=3\n");
                      return d.file("prefs.db");
                    },
                    "file is not a database"},
        RefusedCase{"TruncatedStore",
                    [](const TempDir& d) {
                      const std::string path = makeBigStore(d, "prefs.db");
                      // The header survives and still gives the full page count, so the shortage
                      // shows only when that is compared with the real size.
                      fs::resize_file(path, fs::file_size(path) / 2);
                      return path;
                    },
                    "file is shorter than the database it holds"},
        RefusedCase{"OneByteShort",
                    [](const TempDir& d) {
                      const std::string path = makeBigStore(d, "prefs.db");
                      // The smallest possible loss: all pages but the last are whole, so a check
                      // that merely counted roughly would miss it.
                      fs::resize_file(path, fs::file_size(path) - 1);
                      return path;
                    },
                    "file is shorter than the database it holds"},
        RefusedCase{"CorruptPage",
                    [](const TempDir& d) {
                      const std::string path = makeBigStore(d, "prefs.db");
                      // Pages are numbered from 1, so offset 2 * 4096 is where page 3 starts. The
                      // 64 overwritten bytes include that page's own header, which quick_check
                      // reads, while the file keeps its size and its mark.
                      std::string bytes = readBytes(path);
                      // Page 3 onwards: leave the header and the table's root intact.
                      for (std::size_t i = 2 * 4096; i < 2 * 4096 + 64; ++i) bytes[i] = char(0xA5);
                      writeBytes(path, bytes);
                      return path;
                    },
                    "quick_check failed: *** in database main ***; Page 3"},
        RefusedCase{"OtherProgramsDatabase",
                    [](const TempDir& d) {
                      const std::string path = d.file("prefs.db");
                      RawDb raw(path);
                      // A sound database that never sets application_id, which therefore stays at
                      // 0. The connection closes on return, before the test takes its snapshot of
                      // the file.
                      raw.exec("CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO users(name) VALUES('ann')");
                      return path;
                    },
                    "application_id is 0x00000000"},
        RefusedCase{"MarkedButNoTable",
                    [](const TempDir& d) {
                      const std::string path = d.file("prefs.db");
                      RawDb raw(path);
                      // 1128550470 is 0x43445046 in decimal, the application_id a store must
                      // carry. The mark alone is not enough: the prefs table has to exist too.
                      raw.exec("PRAGMA application_id=1128550470; CREATE TABLE other(x)");
                      return path;
                    },
                    "no such table: prefs"},
        RefusedCase{"TableIsAView",
                    [](const TempDir& d) {
                      // Our mark and a prefs that reads like the table but takes no writes.
                      const std::string path = d.file("prefs.db");
                      RawDb raw(path);
                      raw.exec("PRAGMA application_id=1128550470; PRAGMA user_version=1;"
                               "CREATE TABLE t(key TEXT, type INTEGER, value);"
                               "CREATE VIEW prefs AS SELECT key, type, value FROM t");
                      return path;
                    },
                    "prefs is a view, not a table"},
        RefusedCase{"NewerFormat",
                    [](const TempDir& d) {
                      const std::string path = d.file("prefs.db");
                      // Starts from a real store, closed again at the end of the statement, so the
                      // format number is the only thing wrong with it.
                      openOk(path)->setInt("a", 1);
                      RawDb(path).exec("PRAGMA user_version=99");
                      return path;
                    },
                    "format 99 is newer"},
        RefusedCase{"EmptyFileBesideAWal",
                    [](const TempDir& d) {
                      // Another program's WAL database whose pages were never checkpointed.
                      const std::string path = d.file("prefs.db");
                      // An empty file alone is accepted as a new store, so here it is the -wal
                      // beside it that must lead to the refusal.
                      writeBytes(path, "");
                      writeBytes(path + "-wal", std::string(4096, 'w'));
                      return path;
                    },
                    "an empty file whose -wal holds a database"},
        RefusedCase{"Directory",
                    [](const TempDir& d) {
                      fs::create_directory(d.path() / "prefs.db");
                      return d.file("prefs.db");
                    },
                    "is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to nowhere is neither a store nor a name another run holds.
TEST(PrefsOpen, ADanglingLinkIsReportedAsOne) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // Neither the directory "gone" nor the file in it exists, so the link itself is there but cannot
  // be followed.
  fs::create_symlink(dir.path() / "gone" / "prefs.db", path);
  std::string error;
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  EXPECT_EQ(error, path + ": a symbolic link to " + (dir.path() / "gone" / "prefs.db").string() +
                       ", which does not exist");
  // The open must not have replaced the link or left anything beside it.
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"prefs.db"});
  EXPECT_TRUE(fs::is_symlink(path));
}

TEST(PrefsOpen, AnotherProgramsLiveDatabaseIsRefusedWithAllItsFilesUntouched) {
  TempDir dir;
  const std::string path = dir.file("app.db");
  // Open in WAL mode with uncheckpointed writes, so its -wal and -shm are on disk.
  RawDb owner(path);
  // With automatic checkpoints off, the table and its row stay in the -wal. The owner remains open
  // to the end of the test, because closing the last connection would checkpoint and remove the
  // side files.
  owner.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x); INSERT INTO t VALUES(1)");
  const auto names = listDir(dir.path());
  ASSERT_TRUE(names.count("app.db-shm") && names.count("app.db-wal"));
  // Contents are kept for the -wal and -shm as well, since merely reading a WAL database through
  // SQLite can alter its -shm.
  std::map<std::string, std::string> before;
  for (const auto& n : names) before[n] = readBytes(dir.path() / n);

  std::string error;
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  EXPECT_EQ(error, path + ": not a citydrive preference store (application_id is 0x00000000, expected 0x43445046)");
  EXPECT_EQ(listDir(dir.path()), names);
  for (const auto& [n, bytes] : before) EXPECT_TRUE(readBytes(dir.path() / n) == bytes) << n << " changed";
}

// A write cut short in rollback-journal mode leaves half its pages in the file and the old ones
// in a hot journal: the store reads as it was last committed, as SQLite itself would read it.
TEST(PrefsOpen, AHotRollbackJournalIsPlayedBack) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  {
    auto p = openOk(path);
    p->setInt("kept", 7);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child works through the SQLite API itself, because the store keeps its data in WAL mode
    // and this needs a rollback journal. The 2000 rows of 500 characters come to about a million
    // bytes against a cache of two pages, and the transaction is never committed.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // A tiny cache spills the transaction's pages into the file before it commits.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN;"
                 "UPDATE prefs SET value = 8 WHERE key = 'kept';"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                 " INSERT INTO prefs SELECT 'junk' || i, 3, printf('%.500c', 'x') FROM n;",
                 nullptr, nullptr, nullptr);
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Without the journal on disk the rest of the test would prove nothing.
  ASSERT_TRUE(fs::exists(path + "-journal"));
  // The table's root page, changed by the transaction and saved in the journal, is garbage in the
  // file: only a reader that plays the journal back sees a sound store.
  std::string bytes = readBytes(path);
  // The overwrite below covers bytes 4096 to 8191, which is page 2, so the file must be longer
  // than that.
  ASSERT_GT(bytes.size(), 2u * 4096);
  for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = char(0xA5);
  writeBytes(path, bytes);
  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  // 7 is the committed value; the interrupted update had set it to 8, and its inserted rows must
  // be gone as well.
  EXPECT_EQ(p->getInt("kept"), 7);
  EXPECT_FALSE(p->hasKey("junk1"));
}

// What a creation in place (as earlier builds made stores) leaves when killed during its commit:
// the journal of a database that was empty. Played back, it leaves an empty store to build on.
TEST(PrefsOpen, AnInterruptedCreationInPlaceBecomesANewStore) {
  // A rollback journal's header: magic, no page records, a nonce, an original size of 0 pages,
  // 512-byte sectors, 4096-byte pages.
  std::string journal = std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + std::string(4, '\0') +
                        "\xa4\x17\xae\xd4" + std::string(4, '\0') + std::string("\0\0\x02\0", 4) +
                        std::string("\0\0\x10\0", 4);
  // The fields above come to 28 bytes, and zeros fill the rest of the 512-byte sector that the
  // header names. The pieces containing zero bytes are given explicit lengths, since a plain
  // literal would end at the first zero.
  journal.resize(512, '\0');
  // The kill can fall before or after the first page reaches the file, and both states have to
  // lead to a usable store.
  for (const bool firstPageWritten : {false, true}) {
    SCOPED_TRACE(firstPageWritten ? "first page written" : "nothing written");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    std::string firstPage;
    if (firstPageWritten) {
      // Creates a real store and closes it at once, to borrow a genuine first page. Only its first
      // 4096 bytes are put back, so the rest of the database is missing.
      openOk(path).reset();
      firstPage = readBytes(path).substr(0, 4096);
    }
    writeBytes(path, firstPage);
    writeBytes(path + "-journal", journal);
    auto p = openOk(path);
    ASSERT_NE(p, nullptr);
    p->setInt("a", 1);
    p.reset();
    EXPECT_EQ(openOk(path)->getInt("a"), 1);
    // A journal left in place could be played back again at a later open and undo what was written
    // since.
    EXPECT_FALSE(fs::exists(path + "-journal"));
  }
}

TEST(PrefsOpen, AStoreBelongsToOneOpenAtATime) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  auto first = openOk(path);
  first->setInt("a", 1);
  first->endFrame();
  std::string error;
  // The second open comes from the same process, so the claim on a store has to hold between two
  // objects in one program as well as between programs.
  EXPECT_EQ(Preferences::open(path, error), nullptr);
  EXPECT_EQ(error, path + ": in use by another run (a store belongs to one run at a time)");
  // Closing gives up the claim, and the path opens again with the committed value.
  first.reset();
  EXPECT_EQ(openOk(path)->getInt("a"), 1);
}

TEST(PrefsOpen, ABuildLeftByADeadProcessIsClearedAndNeverTakenForTheStore) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // What a creation killed half way leaves: a partial file under the temporary name.
  writeBytes(dir.file(".prefs.db.new-999999"), "SQLite format 3");
  writeBytes(dir.file(".prefs.db.new-999999-journal"), "x");
  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  // The leftovers are gone. The -shm and -wal are listed because the store is still open and
  // working in WAL mode.
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"prefs.db", "prefs.db-shm", "prefs.db-wal"}));
}

// ---------------------------------------------------------------------------------------------
// Rows the store cannot read are kept as they are.

TEST(PrefsUnreadable, BadRowsAreKeptAndOnlyWrittenKeysAreTouched) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  {
    auto p = openOk(path);
    p->setInt("keep", 1);
    p->setInt("other", 2);
  }
  // typeof and quote show the exact kind and content of each value, so even a silent change from
  // text to number would show up in the comparison.
  const std::string badRows =
      "SELECT key, type, typeof(value), quote(value) FROM prefs "
      "WHERE key NOT IN ('keep', 'other', 'new') ORDER BY key";
  std::vector<std::string> before;
  {
    // Six rows that are readable to SQL but not to the store: an unknown tag, a text under the int
    // tag, a blob under the float tag, an integer under the string tag, 2 to the power 40, which
    // does not fit an int, and a tag that is itself text. The triggers then record the key of each
    // row inserted, updated or deleted.
    RawDb raw(path);
    raw.exec(
        "INSERT INTO prefs(key, type, value) VALUES"
        " ('badTag', 99, 'x'), ('intAsText', 1, 'seven'), ('floatAsBlob', 2, x'0102'),"
        " ('stringAsInt', 3, 42), ('intTooBig', 1, 1099511627776), ('tagAsText', 'int', 5);"
        "CREATE TABLE touched(key);"
        "CREATE TRIGGER ti AFTER INSERT ON prefs BEGIN INSERT INTO touched VALUES(new.key); END;"
        "CREATE TRIGGER tu AFTER UPDATE ON prefs BEGIN INSERT INTO touched VALUES(new.key); END;"
        "CREATE TRIGGER td AFTER DELETE ON prefs BEGIN INSERT INTO touched VALUES(old.key); END;");
    before = raw.rows(badRows);
  }
  // Confirms that all the bad rows went in, since later checks only compare against this list.
  ASSERT_EQ(before.size(), 6u);

  const char* bad[] = {"badTag", "intAsText", "floatAsBlob", "stringAsInt", "intTooBig",
                       "tagAsText"};
  {
    auto p = openOk(path);
    ASSERT_NE(p, nullptr);
    for (const char* key : bad) {
      SCOPED_TRACE(key);
      // The key counts as present although it has no readable value, so hasKey and peek disagree
      // for such a row, and each typed read gives the default.
      EXPECT_TRUE(p->hasKey(key));
      EXPECT_FALSE(p->peek(key).has_value());
      EXPECT_EQ(p->getInt(key, -7), -7);
      EXPECT_EQ(p->getFloat(key, -7.f), -7.f);
      EXPECT_EQ(p->getString(key, "def"), "def");
    }
    EXPECT_EQ(p->getInt("keep"), 1);
    p->setInt("other", 3);
    p->setString("new", "n");
    p->deleteKey("keep");
    p->endFrame();
    p->setFloat("other", 4.f);
    p->save();
    p->onPause();
  }
  {
    RawDb raw(path);
    EXPECT_EQ(raw.rows(badRows), before);
    // The first frame touches three rows, recorded in key order and not in the order of the calls,
    // and the save touches "other" once more. The pause finds nothing left to write, and none of
    // the bad keys appears.
    EXPECT_EQ(raw.rows("SELECT key FROM touched ORDER BY rowid"),
              (std::vector<std::string>{"keep", "new", "other", "other"}));
  }

  // Written or deleted explicitly, they are replaced like any other key.
  {
    auto p = openOk(path);
    p->setInt("badTag", 5);
    p->deleteKey("intAsText");
  }
  RawDb raw(path);
  // The row now has tag 1 and value 5 in place of tag 99, so an ordinary write repairs the key.
  EXPECT_EQ(raw.rows("SELECT type, value FROM prefs WHERE key = 'badTag'"),
            std::vector<std::string>{"1|5"});
  EXPECT_TRUE(raw.rows("SELECT * FROM prefs WHERE key = 'intAsText'").empty());
  // Six bad rows less the one rewritten and the one deleted leaves these four.
  EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs WHERE key IN ('floatAsBlob', 'stringAsInt',"
                     " 'intTooBig', 'tagAsText')"),
            std::vector<std::string>{"4"});
}

TEST(PrefsKeys, SqlLookingKeysAreJustKeys) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  // Covers quotes, statement ends, LIKE wildcards, parameter names, non-ASCII text and the empty
  // key, which is a valid key like the others.
  const std::vector<std::string> keys = {
      "it's",
      "\"quoted\"",
      "a; DROP TABLE prefs; --",
      "'); DELETE FROM prefs; --",
      "100%",
      "_%",
      "%",
      "?1",
      ":name",
      "ключ",
      "日本語キー🚗",
      "",
  };
  {
    auto p = openOk(path);
    p->setInt("plain", 1);
    // Each value contains its own key, so a value stored under the wrong key would be noticed.
    for (const auto& k : keys) p->setString(k, "v:" + k);
    p->endFrame();
    // If the key were matched as a pattern, this would delete the whole table and not just one
    // row.
    p->deleteKey("%");
  }
  auto p = openOk(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getInt("plain"), 1);
  for (const auto& k : keys) {
    SCOPED_TRACE(k);
    if (k == "%") {
      EXPECT_FALSE(p->hasKey(k));
    } else {
      EXPECT_EQ(p->getString(k), "v:" + k);
    }
  }
  p.reset();
  RawDb raw(path, SQLITE_OPEN_READONLY);
  // There are 12 keys in the list. Adding "plain" and taking away the deleted "%" gives 12 again,
  // so the total equals the size of the list.
  EXPECT_EQ(raw.rows("SELECT count(*) FROM prefs"),
            std::vector<std::string>{std::to_string(keys.size())});
}

// ---------------------------------------------------------------------------------------------
// A failed commit keeps its writes and says so once.

TEST(PrefsErrors, FailedCommitKeepsWritesAndReportsOncePerStreak) {
  TempDir dir;
  const std::string path = dir.file("prefs.db");
  auto p = openOk(path);
  std::vector<std::string> errors;
  p->setErrorHandler([&](const std::string& msg) { errors.push_back(msg); });

  // The one-run-at-a-time claim does not keep out a plain SQLite connection, so the test can
  // interfere with an open store this way.
  RawDb other(path);
  // Another connection holding the write lock makes every commit fail with SQLITE_BUSY.
  other.exec("BEGIN IMMEDIATE");
  p->setInt("a", 1);
  p->endFrame();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(path + ": could not save preferences (database is locked)", 0), 0u)
      << errors[0];
  EXPECT_TRUE(p->hasPendingWrites());
  // The value that could not be saved is still what reads return.
  EXPECT_EQ(p->getInt("a"), 1);
  // Three more commits fail while the lock is held, through endFrame, save and onPause. They
  // belong to the same streak, so the handler must stay silent.
  p->setInt("b", 2);
  p->endFrame();
  p->save();
  p->onPause();
  EXPECT_EQ(errors.size(), 1u);
  other.exec("COMMIT");

  // No new write is made here, so this frame end retries what was kept. Both a from the first
  // failure and b from the later ones must arrive.
  p->endFrame();
  EXPECT_FALSE(p->hasPendingWrites());
  EXPECT_EQ(other.rows("SELECT key, value FROM prefs ORDER BY key"),
            (std::vector<std::string>{"a|1", "b|2"}));

  other.exec("BEGIN IMMEDIATE");
  p->deleteKey("a");
  p->endFrame();
  EXPECT_EQ(errors.size(), 2u) << "a new failure after a success is reported again";
  other.exec("ROLLBACK");
  // The lock is free again, so closing can commit the delete that failed before, and the path
  // becomes available for the check below.
  p.reset();
  EXPECT_FALSE(openOk(path)->hasKey("a"));
}

// ---------------------------------------------------------------------------------------------

TEST(PrefsDefaultPath, XdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // A trailing slash is not doubled, and an XDG value that is unset, empty or relative falls back
  // to the home directory. With no usable home either, the result is an empty path.
  const Case cases[] = {
      {"/data", "/home/u", "/data/citydrive/preferences.db"},
      {"/data/", "/home/u", "/data/citydrive/preferences.db"},
      {nullptr, "/home/u", "/home/u/.local/share/citydrive/preferences.db"},
      {"", "/home/u", "/home/u/.local/share/citydrive/preferences.db"},
      {"relative/dir", "/home/u", "/home/u/.local/share/citydrive/preferences.db"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // A null pointer cannot be added to a string, so unset values are shown by a word. That also
    // tells them apart from empty ones in a failure message.
    SCOPED_TRACE(std::string("xdg=") + (c.xdg ? c.xdg : "(unset)") +
                 " home=" + (c.home ? c.home : "(unset)"));
    // The two settings are passed as arguments, so the cases need no change to the process
    // environment.
    EXPECT_EQ(Preferences::defaultPathFrom(c.xdg, c.home), c.expected);
  }
}

}  // namespace
}  // namespace cd
