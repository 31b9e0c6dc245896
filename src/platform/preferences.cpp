#include "platform/preferences.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cd {
namespace {

namespace fs = std::filesystem;

// Marks the file as ours in the SQLite header ("CDPF").
constexpr int kApplicationId = 0x43445046;
// Layout version, in PRAGMA user_version.
constexpr int kFormat = 1;
// Type tags stored beside each value.
constexpr int kTagInt = 1;
constexpr int kTagFloat = 2;
constexpr int kTagString = 3;
// Automatic checkpoints are off; past this much WAL a commit checkpoints as a safety valve.
constexpr std::int64_t kWalLimitBytes = 8 << 20;

constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";

// SQLite messages (quick_check output in particular) may span lines; errors are one line.
std::string oneLine(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += "; ";
    } else {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  constexpr std::size_t kMax = 200;
  if (out.size() > kMax) out = out.substr(0, kMax) + "...";
  return out;
}

std::string sqliteError(sqlite3* db) { return oneLine(db ? sqlite3_errmsg(db) : "out of memory"); }

bool pathExists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string uriEscape(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Runs a statement that yields at most one row and returns its first column as an integer.
bool pragmaInt(sqlite3* db, const char* sql, std::int64_t& out) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc = sqlite3_step(st);
  bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  out = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  return ok;
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The checks behind validate(), on an open read-only connection.
std::string checkStore(sqlite3* db) {
  std::int64_t appId = 0;
  if (!pragmaInt(db, "PRAGMA application_id", appId)) return sqliteError(db);
  if (appId != kApplicationId) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "application_id is 0x%08llx, expected 0x%08x",
                  static_cast<unsigned long long>(appId & 0xffffffff), kApplicationId);
    return buf;
  }
  std::int64_t format = 0;
  if (!pragmaInt(db, "PRAGMA user_version", format)) return sqliteError(db);
  if (format > kFormat) {
    return "format " + std::to_string(format) + " is newer than this build reads (" +
           std::to_string(kFormat) + ")";
  }
  sqlite3_stmt* st = nullptr;
  // The store's table must be a table: a view (or a virtual table) of the same name reads, but
  // takes no writes.
  if (sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_master WHERE name = 'prefs'", -1, &st, nullptr) !=
      SQLITE_OK) {
    return sqliteError(db);
  }
  std::string kind;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    kind = type ? type : "";
    if (kind == "table" && sql && std::strstr(sql, "VIRTUAL") != nullptr) kind = "virtual table";
  }
  sqlite3_finalize(st);
  if (!kind.empty() && kind != "table") return "prefs is a " + kind + ", not a table";
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &st, nullptr) !=
      SQLITE_OK) {
    return sqliteError(db);
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) {
    return sqliteError(db);
  }
  std::string report;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* line = sqlite3_column_text(st, 0);
    if (!report.empty()) report += "; ";
    report += line ? reinterpret_cast<const char*>(line) : "";
  }
  // A damaged page may end the check with an error after it has reported what it found.
  const std::string failure = rc != SQLITE_DONE ? sqliteError(db) : "";
  sqlite3_finalize(st);
  if (report == "ok" && failure.empty()) return "";
  return "quick_check failed: " + oneLine(report.empty() || report == "ok" ? failure : report);
}

// Checks an existing file that claims to be ours through a read-only connection, so a file that
// is refused is never written to. Without a -wal beside it the file is opened immutable: no
// locks, and SQLite creates no -wal/-shm even when the header says WAL. `path` is absolute and
// has no rollback journal beside it. Returns the problem, or "" if it is ours.
std::string validate(const std::string& path) {
  const std::string shm = path + "-shm";
  const bool hasWal = pathExists(path + "-wal");
  const bool hadShm = pathExists(shm);

  std::string uri = "file://" + uriEscape(path) + "?mode=ro";
  if (!hasWal) uri += "&immutable=1";

  sqlite3* db = nullptr;
  std::string problem =
      sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
              SQLITE_OK
          ? checkStore(db)
          : sqliteError(db);
  sqlite3_close_v2(db);
  // A -wal was there but no -shm: the read-only connection made one; don't leave it behind.
  if (!problem.empty() && !hadShm) ::unlink(shm.c_str());
  return problem;
}

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

std::int64_t fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Reads the database header straight from the file, before SQLite sees it: another program's
// database is refused here, so none of its files (its -shm included) is ever opened by SQLite.
// A store shorter than the pages its header counts lost its end; it is refused too, unless a
// journal beside it still holds the pages. Returns the problem, or "" when the header is ours.
std::string checkHeader(int fd, const std::string& path) {
  unsigned char h[100];
  const ssize_t n = ::pread(fd, h, sizeof h, 0);
  if (n < 0) return std::strerror(errno);
  if (n < static_cast<ssize_t>(sizeof h) || std::memcmp(h, "SQLite format 3", 16) != 0) {
    return "file is not a database";
  }
  const std::uint32_t appId = bigEndian(h + 68, 4);
  if (appId != static_cast<std::uint32_t>(kApplicationId)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "application_id is 0x%08x, expected 0x%08x", appId, kApplicationId);
    return buf;
  }
  std::uint32_t pageSize = bigEndian(h + 16, 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return "file is not a database";
  // The page count is only kept when the "valid for" counter matches the change counter.
  const std::uint32_t pages = bigEndian(h + 28, 4);
  const bool countValid = pages > 0 && bigEndian(h + 92, 4) == bigEndian(h + 24, 4);
  const bool journalled = fileSize(path + "-wal") > 0 || fileSize(path + "-journal") > 0;
  struct stat st;
  if (countValid && !journalled && ::fstat(fd, &st) == 0) {
    const std::int64_t expected = static_cast<std::int64_t>(pages) * pageSize;
    if (st.st_size < expected) {
      return "file is shorter than the database it holds: " + std::to_string(st.st_size) + " of " +
             std::to_string(expected) + " bytes";
    }
  }
  return "";
}

// Syncs a directory, so that an entry made or renamed in it reaches the disk.
void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The name a new store is built under, beside its final name; the pid keeps two builders apart.
std::string buildingName(const fs::path& target) {
  return (target.parent_path() / ("." + target.filename().string() + ".new-" + std::to_string(::getpid())))
      .string();
}

// Removes what an earlier build of the same store left when its process died: a builder holds
// its lock until the store is in place, so a file whose lock can be taken is abandoned.
void removeAbandonedBuilds(const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + ".new-";
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
      continue;
    }
    const std::string file = it->path().string();
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
    }
    ::close(fd);
  }
}

// Builds a new, empty store under a temporary name and moves it to `target` in one step, so a
// crash at any moment leaves either no store or a whole one. With `replace` an existing (empty)
// file is replaced; otherwise a store that appeared meanwhile wins and EEXIST is returned.
// On success `lockFd` is an open descriptor of the new store, its lock held. Returns 0 or errno
// (with `error` set for SQLite's failures).
int buildStore(const std::string& target, bool replace, int& lockFd, std::string& error) {
  removeAbandonedBuilds(target);
  const std::string building = buildingName(target);
  ::unlink(building.c_str());
  int fd = ::open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  auto abandon = [&](int err) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((building + suffix).c_str());
    ::close(fd);
    return err;
  };
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return abandon(errno);

  // No journal while building: a half-built file is never seen under the store's name. The
  // header says WAL once it is done, and closing the connection writes everything to the file.
  sqlite3* db = nullptr;
  const std::string init = "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; BEGIN; PRAGMA application_id=" +
                           std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(kFormat) +
                           "; " + kCreateSchema + "; COMMIT; PRAGMA journal_mode=WAL;";
  bool built = sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               exec(db, init.c_str());
  if (!built) error = sqliteError(db);
  if (sqlite3_close(db) != SQLITE_OK && built) {
    built = false;
    error = sqliteError(db);
  }
  if (!built) return abandon(EIO);
  if (::fsync(fd) != 0) return abandon(errno);

  // A journal beside the name belongs to no committed store (the file there is empty or
  // missing); SQLite would play it into the new store. With `replace` the empty file's lock is
  // held, so they go before the store appears; otherwise as soon as its lock is ours.
  auto removeStaleJournals = [&] {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((target + suffix).c_str());
  };
  int rc = 0;
  if (replace) {
    removeStaleJournals();
    rc = ::rename(building.c_str(), target.c_str()) == 0 ? 0 : errno;
  } else {
    rc = ::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (rc == EINVAL || rc == ENOSYS) {
      // A file system without the flag: a hard link fails the same way if the name is taken.
      rc = ::link(building.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (rc == 0) ::unlink(building.c_str());
    }
  }
  if (rc != 0) return abandon(rc);
  removeStaleJournals();
  syncDirectory(fs::path(target).parent_path());
  lockFd = fd;
  return 0;
}

// Reads one row into an entry; a tag or storage class we do not understand leaves it unreadable.
bool decodeValue(sqlite3_stmt* st, PrefValue& out) {
  if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) return false;
  const std::int64_t tag = sqlite3_column_int64(st, 1);
  const int cls = sqlite3_column_type(st, 2);
  if (tag == kTagInt && cls == SQLITE_INTEGER) {
    const std::int64_t v = sqlite3_column_int64(st, 2);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = PrefValue::ofInt(static_cast<int>(v));
    return true;
  }
  if (tag == kTagFloat && cls == SQLITE_FLOAT) {
    const double v = sqlite3_column_double(st, 2);
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return false;
    out = PrefValue::ofFloat(static_cast<float>(v));
    return true;
  }
  // SQLite cannot hold a NaN REAL and stores NULL instead.
  if (tag == kTagFloat && cls == SQLITE_NULL) {
    out = PrefValue::ofFloat(std::nanf(""));
    return true;
  }
  if (tag == kTagString && cls == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    out = PrefValue::ofString(std::string(text ? text : "", sqlite3_column_bytes(st, 2)));
    return true;
  }
  return false;
}

}  // namespace

PrefValue PrefValue::ofInt(int v) {
  PrefValue p;
  p.type = PrefType::Int;
  p.i = v;
  return p;
}

PrefValue PrefValue::ofFloat(float v) {
  PrefValue p;
  p.type = PrefType::Float;
  p.f = v;
  return p;
}

PrefValue PrefValue::ofString(std::string v) {
  PrefValue p;
  p.type = PrefType::String;
  p.s = std::move(v);
  return p;
}

bool operator==(const PrefValue& a, const PrefValue& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case PrefType::Int: return a.i == b.i;
    case PrefType::Float: return a.f == b.f || (std::isnan(a.f) && std::isnan(b.f));
    case PrefType::String: return a.s == b.s;
  }
  return false;
}

std::unique_ptr<Preferences> Preferences::openInMemory() {
  std::unique_ptr<Preferences> p(new Preferences());
  p->path_ = ":memory:";
  return p;
}

std::unique_ptr<Preferences> Preferences::open(const std::string& path, std::string& error) {
  error.clear();
  if (path == ":memory:") return openInMemory();
  if (path.empty()) {
    error = "preference store path is empty";
    return nullptr;
  }
  const std::string notAStore = path + ": not a citydrive preference store (";
  // A path is a path: SQLite reads a name starting with "file:" as a URI, an absolute name never,
  // so the check and the open below both name exactly the file given.
  std::error_code ec;
  const std::string file = fs::absolute(path, ec).string();
  if (ec) {
    error = path + ": cannot open (" + ec.message() + ")";
    return nullptr;
  }

  // The store's own descriptor: it holds the lock that gives the store to this run alone (the
  // kernel releases it when the process dies), and it stays open until SQLite has closed the
  // file, since closing any descriptor of a file drops the process's SQLite locks on it.
  int lockFd = -1;
  auto refuse = [&](std::string message) {
    if (lockFd >= 0) ::close(lockFd);
    error = std::move(message);
    return nullptr;
  };
  auto cannotCreate = [&](int rc, const std::string& why) {
    return path + ": cannot create store (" + (why.empty() ? std::strerror(rc) : why) + ")";
  };
  bool checkOnOpen = false;
  const std::string inUse = path + ": in use by another run (a store belongs to one run at a time)";
  // A link whose target is missing would be taken for a name another run holds, and no store can
  // be built under it: say what it is.
  if (struct stat link; ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::access(file.c_str(), F_OK) != 0 &&
                        errno == ENOENT) {
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 4096), '\0');
    const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return refuse(path + ": a symbolic link to " + target + ", which does not exist");
  }
  // A store that another run creates at the same moment is met on the second pass.
  for (int attempt = 0; lockFd < 0; ++attempt) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return refuse(notAStore + "is a directory)");
      if (!S_ISREG(st.st_mode)) return refuse(notAStore + "not a regular file)");
      lockFd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (lockFd < 0) return refuse(path + ": cannot read (" + std::strerror(errno) + ")");
      if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        return refuse(errno == EWOULDBLOCK ? inUse : path + ": cannot lock (" + std::strerror(errno) + ")");
      }
      if (::fstat(lockFd, &st) != 0) return refuse(path + ": cannot read (" + std::strerror(errno) + ")");
      // An empty file beside a -wal that holds pages is a database whose pages are all in its
      // journal, which no store of ours ever is.
      if (st.st_size == 0 && fileSize(file + "-wal") > 0) {
        return refuse(notAStore + "an empty file whose -wal holds a database)");
      }
      if (st.st_size == 0) {
        // An empty file is a store nobody has written yet: build one in its place.
        int emptyFd = lockFd;
        lockFd = -1;
        std::string why;
        const int rc = buildStore(file, true, lockFd, why);
        ::close(emptyFd);
        if (rc != 0) return refuse(cannotCreate(rc, why));
        break;
      }
      std::string problem = checkHeader(lockFd, file);
      // A rollback journal left by a write that was cut short must be played back before the
      // file can be read as it was last committed; a read-only check cannot, so a file whose
      // header is ours is then checked on the connection that opens it.
      checkOnOpen = pathExists(file + "-journal");
      if (problem.empty() && !checkOnOpen) problem = validate(file);
      if (!problem.empty()) return refuse(notAStore + problem + ")");
    } else if (errno == ENOENT || errno == ENOTDIR) {
      fs::path dir = fs::path(file).parent_path();
      if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
          return refuse(path + ": cannot create directory " + fs::path(path).parent_path().string() + " (" +
                        ec.message() + ")");
        }
      }
      std::string why;
      const int rc = buildStore(file, false, lockFd, why);
      if (rc == EEXIST && attempt == 0) continue;
      if (rc == EEXIST) return refuse(inUse);
      if (rc != 0) return refuse(cannotCreate(rc, why));
    } else {
      return refuse(path + ": cannot open (" + std::strerror(errno) + ")");
    }
  }

  std::unique_ptr<Preferences> p(new Preferences());
  p->path_ = path;
  p->lockFd_ = lockFd;
  auto fail = [&](const std::string& what) {
    error = path + ": " + what + " (" + sqliteError(p->db_) + ")";
    return nullptr;
  };

  if (sqlite3_open_v2(file.c_str(), &p->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return fail("cannot open for writing");
  }
  if (sqlite3_db_readonly(p->db_, "main") == 1) {
    error = path + ": cannot open for writing (file is read-only)";
    return nullptr;
  }
  sqlite3_extended_result_codes(p->db_, 1);
  if (checkOnOpen) {
    // Played back, the journal of a creation that never committed leaves an empty database
    // (stores made by earlier builds were created in place): it becomes the new store.
    std::int64_t pages = -1;
    if (pragmaInt(p->db_, "PRAGMA page_count", pages) && pages == 0) {
      const std::string init = "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kFormat) + "; " + kCreateSchema +
                               "; COMMIT;";
      if (!exec(p->db_, init.c_str())) return fail("cannot create store");
    }
    if (std::string problem = checkStore(p->db_); !problem.empty()) {
      error = notAStore + problem + ")";
      return nullptr;
    }
  }

  // Everything that can refuse the store comes before the switch to WAL, the first write to a
  // store that is not in WAL mode yet: a store refused is left as it was.

  // Load every row. A row we cannot read stays listed but unreadable, so it is neither lost
  // nor rewritten. Rows whose key is not text cannot be named by the game and are left alone.
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(p->db_, "SELECT key, type, value FROM prefs", -1, &rows, nullptr) !=
      SQLITE_OK) {
    return fail("cannot read store");
  }
  int rc;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    if (sqlite3_column_type(rows, 0) != SQLITE_TEXT) continue;
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
    std::string key(k ? k : "", sqlite3_column_bytes(rows, 0));
    Entry e;
    e.readable = decodeValue(rows, e.value);
    if (!e.readable) e.value = PrefValue();
    p->entries_[std::move(key)] = std::move(e);
  }
  sqlite3_finalize(rows);
  if (rc != SQLITE_DONE) return fail("cannot read store");

  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } const statements[] = {
      {&p->upsert_, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"},
      {&p->remove_, "DELETE FROM prefs WHERE key = ?1"},
      {&p->removeAll_, "DELETE FROM prefs"},
      {&p->begin_, "BEGIN IMMEDIATE"},
      {&p->commit_, "COMMIT"},
      {&p->rollback_, "ROLLBACK"},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v3(p->db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) !=
        SQLITE_OK) {
      return fail("cannot prepare store");
    }
  }

  sqlite3_stmt* mode = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(p->db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
      sqlite3_step(mode) == SQLITE_ROW) {
    const auto* m = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
    wal = m && std::strcmp(m, "wal") == 0;
  }
  sqlite3_finalize(mode);
  if (!wal) return fail("cannot switch to WAL journal");

  // Checkpoints are ours to schedule (pause, quit, or a WAL past the limit), never mid-frame.
  sqlite3_wal_autocheckpoint(p->db_, 0);
  sqlite3_wal_hook(p->db_, &Preferences::walHook, p.get());
  const std::string tune = "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" +
                           std::to_string(kWalLimitBytes) + ";";
  if (!exec(p->db_, tune.c_str())) return fail("cannot configure store");
  std::int64_t pageSize = 0;
  if (pragmaInt(p->db_, "PRAGMA page_size", pageSize) && pageSize > 0) {
    p->pageSize_ = static_cast<int>(pageSize);
  }

  return p;
}

std::string Preferences::defaultPathFrom(const char* xdgDataHome, const char* home) {
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  if (xdgDataHome && xdgDataHome[0] == '/') {
    return (fs::path(xdgDataHome) / "citydrive" / "preferences.db").string();
  }
  if (home && home[0] != '\0') {
    return (fs::path(home) / ".local" / "share" / "citydrive" / "preferences.db").string();
  }
  return "";
}

std::string Preferences::defaultPath() {
  return defaultPathFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

Preferences::~Preferences() {
  if (db_) {
    commit(Sync::Full);
    checkpoint();
    for (sqlite3_stmt* s : {upsert_, remove_, removeAll_, begin_, commit_, rollback_}) {
      sqlite3_finalize(s);
    }
  }
  // Closing the last connection also checkpoints fully and removes the -wal.
  sqlite3_close_v2(db_);
  // Only now: closing it earlier would drop SQLite's own locks on the file.
  if (lockFd_ >= 0) ::close(lockFd_);
}

int Preferences::getInt(const std::string& key, int def) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.readable || it->second.value.type != PrefType::Int) {
    return def;
  }
  return it->second.value.i;
}

float Preferences::getFloat(const std::string& key, float def) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.readable || it->second.value.type != PrefType::Float) {
    return def;
  }
  return it->second.value.f;
}

std::string Preferences::getString(const std::string& key, const std::string& def) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.readable ||
      it->second.value.type != PrefType::String) {
    return def;
  }
  return it->second.value.s;
}

void Preferences::setInt(const std::string& key, int v) { set(key, PrefValue::ofInt(v)); }
void Preferences::setFloat(const std::string& key, float v) { set(key, PrefValue::ofFloat(v)); }
void Preferences::setString(const std::string& key, const std::string& v) {
  set(key, PrefValue::ofString(v));
}

void Preferences::set(const std::string& key, PrefValue v) {
  Entry& e = entries_[key];
  e.readable = true;
  e.value = std::move(v);
  noteWrite(key);
  if (observer_) observer_(key, &e.value);
}

bool Preferences::hasKey(const std::string& key) const { return entries_.count(key) != 0; }

std::map<std::string, PrefValue> Preferences::snapshot() const {
  std::map<std::string, PrefValue> out;
  for (const auto& [key, e] : entries_)
    if (e.readable) out.emplace(key, e.value);
  return out;
}

void Preferences::put(const std::string& key, const PrefValue& v) { set(key, v); }

void Preferences::deleteKey(const std::string& key) {
  if (entries_.erase(key) != 0) noteWrite(key);
  if (observer_) observer_(key, nullptr);
}

void Preferences::deleteAll() {
  std::vector<std::string> removed;
  removed.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) removed.push_back(key);
  entries_.clear();
  dirty_.clear();
  clearAll_ = true;
  if (observer_) {
    for (const auto& key : removed) observer_(key, nullptr);
  }
}

std::optional<PrefValue> Preferences::peek(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.readable) return std::nullopt;
  return it->second.value;
}

bool Preferences::hasPendingWrites() const { return clearAll_ || memoryWrites_ || !dirty_.empty(); }

void Preferences::noteWrite(const std::string& key) {
  if (db_)
    dirty_.insert(key);
  else
    memoryWrites_ = true;
}

void Preferences::setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }
void Preferences::setErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

// A flush commits at once (it survives the process being killed); the WAL is synced to disk, which
// makes it survive a power cut, at most once per second of the host's clock. Games flush every
// frame while driving, which a sync per flush would make cost twenty frames.
void Preferences::save() {
  if (!commit(Sync::Normal) || !unsynced_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ < kSyncInterval) return;
  syncWal();
  if (!unsynced_) lastSync_ = now;
}
void Preferences::endFrame() { commit(Sync::Normal); }

void Preferences::onPause() {
  commit(Sync::Full);
  checkpoint();
}

void Preferences::onQuit() {
  commit(Sync::Full);
  checkpoint();
}

bool Preferences::commit(Sync sync) {
  if (!db_) {
    dirty_.clear();
    clearAll_ = false;
    memoryWrites_ = false;
    return true;
  }
  if (!hasPendingWrites()) {
    // Earlier frames were committed without a sync; a flush must make them durable too.
    if (sync == Sync::Full && unsynced_) syncWal();
    return true;
  }
  if (sync == Sync::Full) exec(db_, "PRAGMA synchronous=FULL");
  const bool ok = writePending();
  if (sync == Sync::Full) exec(db_, "PRAGMA synchronous=NORMAL");
  if (!ok) return false;

  dirty_.clear();
  clearAll_ = false;
  failing_ = false;
  // A synced WAL commit syncs every frame before it as well.
  unsynced_ = sync == Sync::Normal;
  if (static_cast<std::int64_t>(walPages_) * pageSize_ > kWalLimitBytes) checkpoint();
  return true;
}

bool Preferences::writePending() {
  auto step = [](sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
  };
  auto failed = [&]() {
    std::string msg = sqliteError(db_);
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
    reportFailure(msg);
    return false;
  };

  if (!step(begin_)) return failed();
  if (clearAll_ && !step(removeAll_)) return failed();
  for (const std::string& key : dirty_) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      if (clearAll_) continue;
      sqlite3_bind_text64(remove_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
      if (!step(remove_)) return failed();
      continue;
    }
    const PrefValue& v = it->second.value;
    sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    switch (v.type) {
      case PrefType::Int:
        sqlite3_bind_int(upsert_, 2, kTagInt);
        sqlite3_bind_int(upsert_, 3, v.i);
        break;
      case PrefType::Float:
        sqlite3_bind_int(upsert_, 2, kTagFloat);
        if (std::isnan(v.f)) {
          sqlite3_bind_null(upsert_, 3);
        } else {
          sqlite3_bind_double(upsert_, 3, v.f);
        }
        break;
      case PrefType::String:
        sqlite3_bind_int(upsert_, 2, kTagString);
        sqlite3_bind_text64(upsert_, 3, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    if (!step(upsert_)) return failed();
  }
  if (!step(commit_)) return failed();
  return true;
}

void Preferences::checkpoint() {
  if (!db_) return;
  int logFrames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied) ==
          SQLITE_OK &&
      logFrames == copied) {
    // A complete checkpoint synced the WAL and then the database file.
    unsynced_ = false;
  }
}

void Preferences::syncWal() {
  sqlite3_file* wal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK ||
      !wal || !wal->pMethods) {
    return;
  }
  int rc = wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) {
    reportFailure(sqlite3_errstr(rc));
    return;
  }
  unsynced_ = false;
  failing_ = false;
}

void Preferences::reportFailure(const std::string& what) {
  lastError_ = what;
  if (failing_) return;
  failing_ = true;
  const std::string msg = path_ + ": could not save preferences (" + what +
                          "); unsaved changes are kept and retried";
  if (onError_) {
    onError_(msg);
  } else {
    std::fprintf(stderr, "%s\n", msg.c_str());
  }
}

int Preferences::walHook(void* self, sqlite3*, const char*, int pages) {
  static_cast<Preferences*>(self)->walPages_ = pages;
  return SQLITE_OK;
}

}  // namespace cd
