#pragma once

// Device preference store: a flat map from string keys to one int, float or string each,
// kept in a SQLite file in WAL mode. Reads are served from memory; writes are committed by
// the engine once per frame (endFrame), at once on save(), and durably on pause/quit and at most
// once per host second of flushes.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace cd {

enum class PrefType { Int, Float, String };

struct PrefValue {
  PrefType type = PrefType::Int;
  int i = 0;
  float f = 0.f;
  std::string s;

  static PrefValue ofInt(int v);
  static PrefValue ofFloat(float v);
  static PrefValue ofString(std::string v);
  // Same type and value; NaN equals NaN so a stored NaN compares equal to itself.
  friend bool operator==(const PrefValue& a, const PrefValue& b);
};

class Preferences {
 public:
  using WriteObserver = std::function<void(const std::string& key, const PrefValue* value)>;
  using ErrorHandler = std::function<void(const std::string& message)>;

  // Opens (or creates, with its parent directories) the store at `path`, a file name even when it
  // starts with "file:". ":memory:" gives a store that keeps nothing. A new store appears whole
  // or not at all, even if the process dies while creating it. The store belongs to this
  // Preferences alone until it is destroyed (or its process dies): another open of it is refused.
  // Returns nullptr and sets `error` to one line naming the file and the problem when the file
  // is not a readable store, or is in use; such a file is left untouched.
  static std::unique_ptr<Preferences> open(const std::string& path, std::string& error);
  static std::unique_ptr<Preferences> openInMemory();

  // $XDG_DATA_HOME/citydrive/preferences.db, else $HOME/.local/share/citydrive/preferences.db.
  static std::string defaultPath();
  // The same rule with the environment passed in (null or empty counts as unset; a relative
  // XDG_DATA_HOME is ignored). Empty when neither gives a directory.
  static std::string defaultPathFrom(const char* xdgDataHome, const char* home);

  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  // Commits pending writes and checkpoints.
  ~Preferences();

  // An absent key, an unreadable row, or a key holding another type yields `def`.
  int getInt(const std::string& key, int def = 0) const;
  float getFloat(const std::string& key, float def = 0.f) const;
  std::string getString(const std::string& key, const std::string& def = "") const;

  void setInt(const std::string& key, int v);
  void setFloat(const std::string& key, float v);
  void setString(const std::string& key, const std::string& v);

  // True for unreadable rows too.
  bool hasKey(const std::string& key) const;
  // Every readable value, by key; and one value written as its type says (for copying a store).
  std::map<std::string, PrefValue> snapshot() const;
  void put(const std::string& key, const PrefValue& v);
  void deleteKey(const std::string& key);
  void deleteAll();

  // Flushes: commits pending writes now, so that they survive the process being killed. Flushed
  // writes are made durable against power loss at most once per second of the host's clock (and
  // always on pause and quit), so a flush every frame stays cheap.
  void save();
  // Commits this frame's writes in one transaction; does nothing if the frame wrote nothing.
  void endFrame();
  void onPause();
  void onQuit();

  // Type and value of a readable key; nullopt when absent or unreadable.
  std::optional<PrefValue> peek(const std::string& key) const;
  // Writes and deletes not yet committed (or whose commit failed).
  bool hasPendingWrites() const;

  // Called after every set (with the new value) and delete (with nullptr); deleteAll reports
  // each key it removed.
  void setWriteObserver(WriteObserver observer);
  // Called once per streak of failed commits. Without a handler, messages go to stderr.
  void setErrorHandler(ErrorHandler handler);

  // Why the last commit that failed did (one line); empty when none has.
  const std::string& lastError() const { return lastError_; }

  const std::string& path() const { return path_; }
  bool inMemory() const { return db_ == nullptr; }

 private:
  // A row that could not be read keeps its key (hasKey) but has no value.
  struct Entry {
    bool readable = true;
    PrefValue value;
  };
  enum class Sync { Normal, Full };

  Preferences() = default;
  void set(const std::string& key, PrefValue v);
  // A key written or deleted since the last commit: listed for a file's commit to write; an
  // in-memory store, with nothing to write it to, only notes that there was one.
  void noteWrite(const std::string& key);
  bool commit(Sync sync);
  bool writePending();
  void checkpoint();
  void syncWal();
  void reportFailure(const std::string& what);
  static int walHook(void* self, sqlite3* db, const char* dbName, int pages);

  std::string path_;
  sqlite3* db_ = nullptr;
  int lockFd_ = -1;  // holds the store's lock; closed after db_
  std::string lastError_;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* removeAll_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;

  std::map<std::string, Entry> entries_;
  std::set<std::string> dirty_;
  bool clearAll_ = false;
  bool memoryWrites_ = false;  // an in-memory store written since its last commit
  bool failing_ = false;
  bool unsynced_ = false;
  int walPages_ = 0;
  static constexpr std::chrono::seconds kSyncInterval{1};
  std::chrono::steady_clock::time_point lastSync_{};
  int pageSize_ = 4096;

  WriteObserver observer_;
  ErrorHandler onError_;
};

}  // namespace cd
