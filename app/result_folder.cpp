/*
 * Opens a result folder for writing or reading, refuses it when its entries or run record do not
 * fit the kind asked for, and moves its files through a run's life. Opening goes through scan,
 * readRecord and lock, which fill the shared members present_, record_ and lockFd_ that later
 * calls rely on. A writer then calls start, creates or appends the kind's files, and calls finish
 * once they are all on disk. A reader's files pass through openRead and checkAgainstManifest,
 * which compare size and hash as soon as manifest_ is set. Problems found while opening or reading
 * are thrown as Refused, failed writes as WriteFailed.
 */
#include "result_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "options.h"
#include "platform/sha256.h"
#include "platform/text_file.h"

namespace cd::sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = "simulate";  // the value of "citydrive" in our records

// "run.json" becomes ".run.json.tmp". The leading dot matters: readRecord passes over dotted names
// when it looks for files that stand without a run record.
std::string tempName(const std::string& name) { return "." + name + ".tmp"; }

// The files written in one step, under a temporary name first.
const std::vector<std::string>& inOneStep() {
  // scan accepts the temporary names of these files, and start and removeAll clear them, so a file
  // written through writeInOneStep has to be listed here or its leftover counts as foreign.
  static const std::vector<std::string> names{kRunRecord, kManifest};
  return names;
}

// Meant for entries already known not to be regular files; the last line covers whatever type the
// tests above it do not name.
std::string describeEntry(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "not a regular file";
}

std::string errnoText(int e) { return std::strerror(e); }

void writeAll(int fd, std::string_view text, const std::string& file) {
  while (!text.empty()) {
    // write may take only part of the text: of 10 bytes it may accept 4, and the loop then goes on
    // with the remaining 6. A call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteFailed{file, errnoText(errno)};
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A whole number of a record, or nothing.
std::optional<std::uint64_t> unsignedOf(const Json& j) {
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  // A non-negative value held as a signed integer counts too. So 5 passes in either form, while
  // -1, 2.0 and "5" give nothing.
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(j.get<std::int64_t>());
  return std::nullopt;
}

// Our marker, format and kind at the head of a record or manifest; "" when they are, else why not.
std::string headProblem(const Json& j, FolderKind kind, bool formatToo) {
  // The marker is tested first, so a foreign JSON file is reported as such and not as one with a
  // bad format or kind. With `formatToo` false the format is not looked at, which lets a writer
  // take over a folder of another format.
  if (!j.contains("citydrive") || j["citydrive"] != kMarker) return "not a record of citydrive simulate";
  if (formatToo) {
    const auto format = j.contains("format") ? unsignedOf(j["format"]) : std::nullopt;
    if (!format) return "no format version";
    if (*format != static_cast<std::uint64_t>(kFolderFormat))
      return "a folder of format " + std::to_string(*format) + ", and this build reads format " +
             std::to_string(kFolderFormat) + ": run it again";
  }
  if (!j.contains("kind") || !j["kind"].is_string()) return "no kind";
  // The kind found is quoted in the message, cut to 40 bytes so that a long string in the file
  // cannot swell the line.
  if (j["kind"] != kindName(kind))
    return "a " + j["kind"].get<std::string>().substr(0, 40) + ", not a " + std::string(kindName(kind));
  return "";
}

}  // namespace

// The order is part of the format: finish writes the manifest in this order and parseManifest
// compares entry by entry at the same index. scan also takes its accepted names from here, so a
// new file of a kind must be added to its list.
const std::vector<std::string>& folderFiles(FolderKind kind) {
  static const std::vector<std::string> simulation{kRunRecord, "sessions.jsonl", "sessions.csv", "summary.json",
                                                   "report.html"};
  static const std::vector<std::string> comparison{kRunRecord, "diff.json", "diff.html"};
  static const std::vector<std::string> sweep{kRunRecord, "summary.json", "report.html"};
  return kind == FolderKind::Simulation ? simulation : kind == FolderKind::Comparison ? comparison : sweep;
}

std::string_view kindName(FolderKind kind) {
  return kind == FolderKind::Simulation ? "simulation" : kind == FolderKind::Comparison ? "comparison" : "sweep";
}

// Callers test for the empty result before using it as a name.
std::string_view subfolderOf(FolderKind kind) { return kind == FolderKind::Sweep ? "points" : ""; }

std::optional<Json> parseRunRecord(std::string_view text, FolderKind kind, const std::string& where,
                                   std::string& error) {
  std::optional<Json> j = parseOrderedJsonObject(text, where, error);
  if (!j) return std::nullopt;
  if (std::string problem = headProblem(*j, kind, true); !problem.empty()) {
    error = where + ": " + problem;
    return std::nullopt;
  }
  // Either the key is absent or it is exactly "starting". readRecord depends on this when reading,
  // since it then takes the mere presence of the key as the flag.
  if (j->contains("state") && (*j)["state"] != "starting") {
    error = where + ": state: expected \"starting\" or none";
    return std::nullopt;
  }
  return j;
}

// Strict on purpose of the format: unknown fields, a different number of files, another order or
// an extra key in an entry all fail. What is returned therefore matches folderFiles(kind) one to
// one.
std::optional<std::vector<FileEntry>> parseManifest(std::string_view text, FolderKind kind, const std::string& where,
                                                    std::string& error) {
  std::optional<Json> j = parseOrderedJsonObject(text, where, error);
  if (!j) return std::nullopt;
  auto fail = [&](const std::string& problem) {
    error = where + ": " + problem;
    return std::nullopt;
  };
  if (std::string problem = headProblem(*j, kind, true); !problem.empty()) return fail(problem);
  // The key comes from the file, so its control characters are escaped to keep the error on one
  // line.
  for (const auto& [k, v] : j->items())
    if (k != "citydrive" && k != "format" && k != "kind" && k != "files") return fail(escapeControls(k) + ": unknown field");
  if (!j->contains("files") || !(*j)["files"].is_array()) return fail("files: expected an array");
  const Json& files = (*j)["files"];
  const std::vector<std::string>& expected = folderFiles(kind);
  if (files.size() != expected.size())
    return fail("files: lists " + std::to_string(files.size()) + " files, where a " + std::string(kindName(kind)) +
                " of this format has " + std::to_string(expected.size()));
  std::vector<FileEntry> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Json& f = files[i];
    const std::string at = "files[" + std::to_string(i) + "]";
    // Three members together with the three names present means exactly these and no others.
    if (!f.is_object() || f.size() != 3 || !f.contains("name") || !f.contains("bytes") || !f.contains("sha256"))
      return fail(at + ": expected an object of name, bytes and sha256");
    if (f["name"] != expected[i]) return fail(at + ".name: expected \"" + expected[i] + "\"");
    auto bytes = unsignedOf(f["bytes"]);
    if (!bytes) return fail(at + ".bytes: expected a whole number");
    const Json& sha = f["sha256"];
    // A SHA-256 is 32 bytes, hence 64 hex digits. Upper case is refused because
    // checkAgainstManifest compares the digests as plain strings.
    if (!sha.is_string() || sha.get<std::string>().size() != 64 ||
        sha.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
      return fail(at + ".sha256: expected 64 lowercase hex digits");
    out.push_back({expected[i], *bytes, sha.get<std::string>()});
  }
  return out;
}

// --- the folder

ResultFolder::ResultFolder(std::string path, FolderKind kind, int dirFd)
    : path_(std::move(path)), kind_(kind), dirFd_(dirFd) {}

ResultFolder::ResultFolder(ResultFolder&& o) noexcept
    : path_(std::move(o.path_)),
      kind_(o.kind_),
      dirFd_(o.dirFd_),
      lockFd_(o.lockFd_),
      createdLock_(o.createdLock_),
      present_(std::move(o.present_)),
      record_(std::move(o.record_)),
      starting_(o.starting_),
      recordBytes_(o.recordBytes_),
      recordSha256_(std::move(o.recordSha256_)),
      manifest_(std::move(o.manifest_)) {
  // The object moved from must not close the descriptors: closing lockFd_ there would release the
  // lock that the new object now relies on.
  o.dirFd_ = o.lockFd_ = -1;
}

// Closing the lock descriptor releases the flock. The lock file itself stays in the folder; only
// removeAll and a failed opening that had created it take it away.
ResultFolder::~ResultFolder() {
  if (lockFd_ >= 0) ::close(lockFd_);
  if (dirFd_ >= 0) ::close(dirFd_);
}

// Used for messages. The files themselves are opened relative to dirFd_, so the object keeps to
// the folder it opened even if that folder is renamed meanwhile.
std::string ResultFolder::pathOf(const std::string& name) const { return (fs::path(path_) / name).string(); }

bool ResultFolder::has(const std::string& name) const { return present_.count(name) != 0; }

std::pair<dev_t, ino_t> ResultFolder::identity() const {
  struct stat st{};
  ::fstat(dirFd_, &st);
  return {st.st_dev, st.st_ino};
}

// Opens `dir` as a folder, or refuses with `lead` naming it.
static int openFolder(const std::string& dir, const std::string& lead) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOTDIR) throw Refused{lead + ": not a folder"};
  throw Refused{lead + ": cannot open (" + errnoText(errno) + ")"};
}

// Checks, locks, then checks again. The first pass keeps a wrong folder untouched, as locking may
// create a file in it; the second is the one that counts, because another run may have changed the
// folder before the lock was obtained.
ResultFolder ResultFolder::forWriting(const std::string& dir, FolderKind kind, const std::string& option,
                                      bool create) {
  if (dir.empty()) throw Refused{option + ": required (the folder to write to)"};
  const std::string lead = option + " " + dir;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    // Only a missing folder is created; other failures, such as a denied permission, are refused
    // even with `create`.
    if (errno != ENOENT || !create) throw Refused{lead + ": cannot open (" + errnoText(errno) + ")"};
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Refused{lead + ": cannot create (" + ec.message() + ")"};
  }
  ResultFolder f(dir, kind, openFolder(dir, lead));
  // What a run of ours did not write is refused before anything is made here, the lock included.
  f.scan(lead, true);
  f.readRecord(lead, true);
  f.lock(true, lead);
  try {
    // Again, as it is now that no other run can change it.
    f.present_.clear();
    // scan and readRecord add to what is there: readRecord returns early when there is no record,
    // so values of the first pass would otherwise survive.
    f.record_.reset();
    f.starting_ = false;
    f.scan(lead, true);
    f.readRecord(lead, true);
  } catch (...) {
    // A lock file made by this call goes away again, so a refused folder is left as it was found.
    // One that was there before is kept.
    if (f.createdLock_) ::unlinkat(f.dirFd_, kLockFile, 0);
    throw;
  }
  return f;
}

// The record is read only once the shared lock is held. The manifest comes after it, because from
// then on each read is checked against manifest_.
ResultFolder ResultFolder::forReading(const std::string& dir, FolderKind kind, bool cutShortToo) {
  ResultFolder f(dir, kind, openFolder(dir, dir));
  f.scan(dir, false);
  f.lock(false, dir);
  f.readRecord(dir, false);
  if (f.has(kManifest)) {
    f.readManifest();
  } else if (!cutShortToo) {
    throw Refused{dir + ": a run cut short (it has no " + kManifest + "): citydrive simulate --resume " + dir +
                  " finishes it"};
  }
  return f;
}

// manifest_ is still empty while the manifest itself is read on opening, so that read has no entry
// to be compared with; only the size limit applies.
void ResultFolder::readManifest() {
  std::string error;
  const std::string text = read(kManifest, kMaxManifestBytes);
  manifest_ = parseManifest(text, kind_, pathOf(kManifest), error);
  if (!manifest_) throw Refused{error};
  // The record was read before the manifest was known: check what was read against it now.
  checkAgainstManifest(kRunRecord, recordBytes_, recordSha256_);
}

void ResultFolder::scan(const std::string& lead, bool forWriting) {
  // closedir closes the descriptor it was given, so it gets a duplicate and dirFd_ stays open.
  // Duplicates share one read position, so without the rewind the second scan of forWriting would
  // start at the end and find nothing.
  const int fd = ::dup(dirFd_);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) ::close(fd);
    throw Refused{lead + ": cannot list (" + errnoText(errno) + ")"};
  }
  ::rewinddir(d);
  // What may be here: the lock, the manifest, the files of the kind, and the temporary names that
  // an interrupted writeInOneStep can leave behind.
  std::set<std::string> ours{kLockFile, kManifest};
  for (const std::string& n : folderFiles(kind_)) ours.insert(n);
  for (const std::string& n : inOneStep()) ours.insert(tempName(n));
  std::set<std::string> foreign;
  std::map<std::string, std::string> notRegular;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    // The subfolder's name is accepted only for a real folder. In a sweep, a plain file or a link
    // called "points" counts as foreign.
    const bool subfolder = !subfolderOf(kind_).empty() && name == subfolderOf(kind_) && S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !subfolder) notRegular[name] = describeEntry(st);
    if (!ours.count(name) && !subfolder) foreign.insert(name);
    present_[name] = true;
  }
  ::closedir(d);
  // The kind whose files (and subfolder) the foreign entries all are, if any.
  auto otherKind = [&]() -> std::optional<FolderKind> {
    // For example, a sweep folder opened as a simulation leaves only "points" as foreign, since
    // run.json, summary.json and report.html belong to both; that matches Sweep and gives the
    // clearer message.
    for (FolderKind other : {FolderKind::Simulation, FolderKind::Comparison, FolderKind::Sweep}) {
      if (other == kind_) continue;
      const auto& files = folderFiles(other);
      if (std::all_of(foreign.begin(), foreign.end(), [&](const std::string& n) {
            return std::find(files.begin(), files.end(), n) != files.end() || n == subfolderOf(other);
          }))
        return other;
    }
    return std::nullopt;
  };
  const std::string remedy =
      !forWriting ? ""
      : kind_ == FolderKind::Simulation ? "; give an empty folder or one of an earlier run"
      : kind_ == FolderKind::Sweep      ? "; give an empty folder or one of an earlier sweep"
                                        : "; give an empty folder or one of an earlier comparison";
  // The test for a non-empty set is needed because all_of holds for an empty one, which would
  // report another kind for a perfectly good folder.
  if (const auto other = otherKind(); !foreign.empty() && other && has(kRunRecord))
    throw Refused{lead + ": holds a " + std::string(kindName(*other)) + ", not a " + std::string(kindName(kind_)) + remedy};
  if (!foreign.empty())
    throw Refused{lead + ": holds " + escapeControls(*foreign.begin()) + ", which no run of ours writes" + remedy};
  // Reached only when every name is accepted, so this is about an accepted name held by something
  // else, such as a folder called run.json.
  if (!notRegular.empty())
    throw Refused{lead + ": holds " + escapeControls(notRegular.begin()->first) + " (" + notRegular.begin()->second +
                  "), which no run of ours writes" + remedy};
}

// Reading demands a record of this format; writing demands only one of ours of the same kind, or
// none at all if nothing but dotted names is there.
void ResultFolder::readRecord(const std::string& lead, bool forWriting) {
  const std::string remedy = forWriting ? "; give an empty folder or one of an earlier run" : "";
  if (!has(kRunRecord)) {
    if (!forWriting) throw Refused{lead + ": no " + std::string(kRunRecord) + ": not a result folder of this version; run it again"};
    for (const auto& [name, ours] : present_)
      if (name != kLockFile && name.front() != '.')
        throw Refused{lead + ": holds " + name + " but no " + kRunRecord +
                      ", so no run of this version wrote it" + remedy};
    return;
  }
  const std::string text = read(kRunRecord, kMaxRunRecordBytes);
  // Size and hash are kept for readManifest, which checks the record afterwards without reading it
  // a second time.
  recordBytes_ = text.size();
  recordSha256_ = sha256Hex(text);
  std::string error;
  std::optional<Json> j = parseOrderedJsonObject(text, pathOf(kRunRecord), error);
  if (forWriting) {
    // Any record of ours, of any format, marks a folder a run of ours may replace.
    if (!j) throw Refused{lead + ": " + error + remedy};
    if (std::string problem = headProblem(*j, kind_, false); !problem.empty())
      throw Refused{pathOf(kRunRecord) + ": " + problem + remedy};
  } else {
    j = parseRunRecord(text, kind_, pathOf(kRunRecord), error);
    if (!j) throw Refused{error};
  }
  starting_ = j->contains("state");
  // The state is held in starting_ alone, so record() returns the same content whether or not the
  // earlier files had been cleared.
  j->erase("state");
  record_ = std::move(*j);
}

void ResultFolder::lock(bool exclusive, const std::string& lead) {
  if (exclusive) {
    // Tried with O_EXCL first to learn whether this call made the file; createdLock_ then decides
    // who may remove it on failure. If it already exists, it is opened as it is.
    lockFd_ = ::openat(dirFd_, kLockFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    createdLock_ = lockFd_ >= 0;
    if (lockFd_ < 0 && errno == EEXIST) lockFd_ = ::openat(dirFd_, kLockFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  } else {
    if (!has(kLockFile)) return;  // no run of ours ever wrote here, so none is writing
    lockFd_ = ::openat(dirFd_, kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (lockFd_ < 0) throw Refused{lead + ": cannot lock (" + pathOf(kLockFile) + ": " + errnoText(errno) + ")"};
  // LOCK_NB makes a held lock an immediate refusal instead of a wait. The lock belongs to this
  // open descriptor and lasts until the destructor closes it.
  if (::flock(lockFd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
  // Saved first, since unlinkat may overwrite errno and the choice of message depends on it.
  const int e = errno;
  if (createdLock_) ::unlinkat(dirFd_, kLockFile, 0);
  if (e == EWOULDBLOCK)
    throw Refused{exclusive ? lead + ": in use by another run (a folder takes one run at a time)"
                            : lead + ": in use by a run that is still going; wait for it to end"};
  throw Refused{lead + ": cannot lock (" + errnoText(e) + ")"};
}

// On success the caller owns the descriptor and has to close it; `st` then holds the file's
// status. Type and size are taken from the open descriptor, so they describe the very file that
// will be read.
int ResultFolder::openRead(const std::string& name, std::uint64_t maxBytes, struct stat& st) const {
  const std::string file = pathOf(name);
  // Non-blocking, so a FIFO put in a file's place is refused below instead of waited on.
  const int fd = ::openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) throw Refused{file + ": a symbolic link, not a file of a run"};
    if (errno == ENOENT) throw Refused{file + ": missing"};
    throw Refused{file + ": cannot read (" + errnoText(errno) + ")"};
  }
  auto refuse = [&](const std::string& why) {
    ::close(fd);
    throw Refused{file + ": " + why};
  };
  if (::fstat(fd, &st) != 0) refuse("cannot read (" + errnoText(errno) + ")");
  if (!S_ISREG(st.st_mode)) refuse(describeEntry(st) + ", not a file of a run");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (const FileEntry* e = entry(name); e && e->bytes != size)
    refuse(std::to_string(size) + " bytes where " + kManifest + " says " + std::to_string(e->bytes));
  if (size > maxBytes) refuse("larger than a run of its options writes (" + std::to_string(maxBytes) + " bytes)");
  return fd;
}

// Null both without a manifest and for a name it does not list; callers take either as nothing to
// compare.
const FileEntry* ResultFolder::entry(const std::string& name) const {
  if (!manifest_) return nullptr;
  for (const FileEntry& e : *manifest_)
    if (e.name == name) return &e;
  return nullptr;
}

void ResultFolder::checkAgainstManifest(const std::string& name, std::uint64_t bytes, const std::string& sha256) const {
  const FileEntry* e = entry(name);
  if (!e) return;
  if (e->bytes != bytes)
    throw Refused{pathOf(name) + ": " + std::to_string(bytes) + " bytes where " + kManifest + " says " +
                  std::to_string(e->bytes)};
  if (e->sha256 != sha256) throw Refused{pathOf(name) + ": not the bytes " + kManifest + " names (its SHA-256 differs)"};
}

namespace {

// Reads `fd` to its end in pieces, refusing more than `maxBytes` (a file that grows as it is read).
template <class Piece>
std::uint64_t readPieces(int fd, std::uint64_t maxBytes, const std::string& file, Piece&& piece) {
  char buf[1 << 16];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return total;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Refused{file + ": cannot read (" + errnoText(errno) + ")"};
    }
    // The limit is tested before the piece is handed on, so `piece` never receives more than
    // `maxBytes` in total. finish passes UINT64_MAX to read without a limit.
    total += static_cast<std::uint64_t>(n);
    if (total > maxBytes) throw Refused{file + ": grew past " + std::to_string(maxBytes) + " bytes as it was read"};
    piece(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

// Closes the descriptor on each way out of the scope, including when a read or a check throws.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::string ResultFolder::read(const std::string& name, std::size_t maxBytes) const {
  struct stat st;
  FdCloser c{openRead(name, maxBytes, st)};
  std::string text;
  // openRead has already held this size to `maxBytes`, so the reservation is bounded by it too.
  text.reserve(static_cast<std::size_t>(st.st_size));
  readPieces(c.fd, maxBytes, pathOf(name), [&](std::string_view p) { text.append(p); });
  checkAgainstManifest(name, text.size(), sha256Hex(text));
  return text;
}

// Hashes piece by piece, so memory use does not grow with the file. Without a manifest entry only
// the file's type, readability and size limit are tested.
void ResultFolder::check(const std::string& name, std::uint64_t maxBytes) const {
  struct stat st;
  FdCloser c{openRead(name, maxBytes, st)};
  Sha256 hash;
  const std::uint64_t n = readPieces(c.fd, maxBytes, pathOf(name), [&](std::string_view p) { hash.update(p); });
  checkAgainstManifest(name, n, hash.hex());
}

// Lines are handed out while the file is still being read, and its hash is compared only at the
// end. A caller must therefore not treat what `line` received as final until this returns.
void ResultFolder::readLines(const std::string& name, std::uint64_t maxBytes, std::size_t maxLine, bool tornTailToo,
                             const std::function<void(std::string_view, int, std::uint64_t)>& line) const {
  struct stat st;
  const std::string file = pathOf(name);
  FdCloser c{openRead(name, maxBytes, st)};
  Sha256 hash;
  std::string pending;
  int number = 0;
  std::uint64_t offset = 0;  // of the start of `pending`
  const std::uint64_t n = readPieces(c.fd, maxBytes, file, [&](std::string_view p) {
    hash.update(p);
    while (!p.empty()) {
      // A line may span pieces. With "a" and then "b\ncd", the first piece leaves "a" pending; the
      // second completes "ab" and calls line("ab", 1, 3), after which "cd" waits for more.
      const std::size_t nl = p.find('\n');
      const std::size_t take = nl == std::string_view::npos ? p.size() : nl;
      // Tested before appending, so `pending` never outgrows `maxLine`. With a limit of 10, 8
      // bytes pending and 3 more are refused, while 8 and 2 pass.
      if (pending.size() + take > maxLine)
        throw Refused{file + ":" + std::to_string(number + 1) + ": longer than " + std::to_string(maxLine) +
                      " bytes, which no session record is"};
      pending.append(p.substr(0, take));
      if (nl == std::string_view::npos) return;
      p.remove_prefix(nl + 1);
      offset += pending.size() + 1;
      // The text is a view of `pending`, which is cleared right after, so the callback must copy
      // what it wants to keep. The offset is a length at which the file holds whole lines only.
      line(pending, ++number, offset);
      pending.clear();
    }
  });
  if (!pending.empty() && !tornTailToo)
    throw Refused{file + ":" + std::to_string(number + 1) + ": ends inside a line (no newline at the end)"};
  checkAgainstManifest(name, n, hash.hex());
}

// --- writing

void ResultFolder::syncFolder() {
  // Some file systems cannot sync a folder; what they keep of its entries is then up to them.
  ::fsync(dirFd_);
}

// Readers of the name see either the old content or the whole new one, never a part, because the
// rename replaces the file in a single step.
void ResultFolder::writeInOneStep(const std::string& name, std::string_view text) {
  const std::string tmp = tempName(name), file = pathOf(name);
  // A leftover of an interrupted write would make the O_EXCL open below fail.
  if (::unlinkat(dirFd_, tmp.c_str(), 0) != 0 && errno != ENOENT) throw WriteFailed{pathOf(tmp), errnoText(errno)};
  const int fd = ::openat(dirFd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw WriteFailed{pathOf(tmp), errnoText(errno)};
  try {
    writeAll(fd, text, pathOf(tmp));
    // Synced before the rename, so that the final name does not come to stand for content that has
    // not yet reached the disk.
    if (::fsync(fd) != 0) throw WriteFailed{pathOf(tmp), errnoText(errno)};
  } catch (...) {
    ::close(fd);
    ::unlinkat(dirFd_, tmp.c_str(), 0);
    throw;
  }
  if (::close(fd) != 0) throw WriteFailed{pathOf(tmp), errnoText(errno)};
  if (::renameat(dirFd_, tmp.c_str(), dirFd_, name.c_str()) != 0) throw WriteFailed{file, errnoText(errno)};
  syncFolder();
  present_[name] = true;
  present_.erase(tmp);
}

// A file that is already gone counts as removed, so callers need not ask first. present_ is kept
// in step, as `has` answers from it and not from the disk.
void ResultFolder::remove(const std::string& name) {
  if (::unlinkat(dirFd_, name.c_str(), 0) != 0 && errno != ENOENT) throw WriteFailed{pathOf(name), errnoText(errno)};
  present_.erase(name);
}

// The head fields come first and the members of `body` are set after them, so a `body` member with
// the same name as a head field would replace it.
void ResultFolder::start(const Json& body, const std::function<void()>& clearEarlier) {
  Json record{{"citydrive", kMarker}, {"format", kFolderFormat}, {"kind", kindName(kind_)}};
  for (const auto& [k, v] : body.items()) record[k] = v;
  try {
    // A folder with nothing but a run record and temporary files skips the clearing and goes
    // straight to the final record.
    bool earlier = has(kManifest) || (!subfolderOf(kind_).empty() && has(std::string(subfolderOf(kind_))));
    for (const std::string& n : folderFiles(kind_))
      if (n != kRunRecord && has(n)) earlier = true;
    if (earlier) {
      // From here the folder holds this run, which has not yet cleared the earlier one's files.
      Json starting = record;
      starting["state"] = "starting";
      writeInOneStep(kRunRecord, starting.dump(2) + "\n");
      // The manifest goes before the files it lists, so an interruption in between leaves a folder
      // that counts as cut short, not a complete one with files missing.
      remove(kManifest);
      for (const std::string& n : folderFiles(kind_))
        if (n != kRunRecord) remove(n);
      if (clearEarlier) clearEarlier();
      // The removals are synced before the record without the state is written, since that record
      // says that the clearing is done.
      syncFolder();
    }
    for (const std::string& n : inOneStep())
      if (has(tempName(n))) remove(tempName(n));
    writeInOneStep(kRunRecord, record.dump(2) + "\n");
  } catch (const WriteFailed& w) {
    // Turned into Refused because no result of this run exists yet; a failed write after start
    // keeps its own type.
    throw Refused{w.file + ": cannot write (" + w.why + ")"};
  }
  record_ = record;
  starting_ = false;
}

// The run record outlasts the other files: were removal to stop halfway, forWriting would refuse
// files left without it, but accepts them while it stands.
void ResultFolder::removeAll() {
  remove(kManifest);
  for (const std::string& n : folderFiles(kind_))
    if (n != kRunRecord) remove(n);
  for (const std::string& n : inOneStep()) remove(tempName(n));
  remove(kRunRecord);
  syncFolder();
  remove(kLockFile);
  record_.reset();
}

void ResultFolder::write(const std::string& name, std::string_view text) {
  Appender a = create(name);
  a.append(text);
  a.close();
}

// An existing file of this name is removed first, so O_EXCL fails only if something puts the name
// back in between. Should the open fail, the earlier content is already gone.
ResultFolder::Appender ResultFolder::create(const std::string& name) {
  remove(name);
  Appender a;
  a.file_ = pathOf(name);
  a.fd_ = ::openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (a.fd_ < 0) throw WriteFailed{a.file_, errnoText(errno)};
  present_[name] = true;
  return a;
}

// The file must exist, as it is not created here. `keep` must not exceed its length, because
// ftruncate would then extend it with zero bytes. O_APPEND puts the next write right after the
// bytes kept.
ResultFolder::Appender ResultFolder::reopen(const std::string& name, std::uint64_t keep) {
  Appender a;
  a.file_ = pathOf(name);
  a.fd_ = ::openat(dirFd_, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (a.fd_ < 0) throw WriteFailed{a.file_, errnoText(errno)};
  struct stat st;
  if (::fstat(a.fd_, &st) != 0 || !S_ISREG(st.st_mode)) throw WriteFailed{a.file_, "not a regular file"};
  if (::ftruncate(a.fd_, static_cast<off_t>(keep)) != 0) throw WriteFailed{a.file_, errnoText(errno)};
  return a;
}

// Sizes and hashes come from reading the files back, so every file must be written and its
// Appender closed before this call; a missing one throws and leaves the folder without a new
// manifest.
void ResultFolder::finish() {
  Json files = Json::array();
  for (const std::string& name : folderFiles(kind_)) {
    struct stat st;
    const int fd = ::openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw WriteFailed{pathOf(name), errnoText(errno)};
    FdCloser c{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw WriteFailed{pathOf(name), "not a regular file"};
    Sha256 hash;
    const std::uint64_t n = readPieces(fd, UINT64_MAX, pathOf(name), [&](std::string_view p) { hash.update(p); });
    files.push_back(Json{{"name", name}, {"bytes", n}, {"sha256", hash.hex()}});
  }
  Json manifest{{"citydrive", kMarker}, {"format", kFolderFormat}, {"kind", kindName(kind_)}, {"files", files}};
  writeInOneStep(kManifest, manifest.dump(2) + "\n");
}

ResultFolder::Appender& ResultFolder::Appender::operator=(Appender&& o) noexcept {
  if (this != &o) {
    // A file still held here is closed without a sync, as in the destructor; call close() first if
    // its content must be on disk.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    file_ = std::move(o.file_);
    o.fd_ = -1;
  }
  return *this;
}

// Only closes the descriptor. The sync and the report of a failure are in close(), since a
// destructor cannot pass on the error.
ResultFolder::Appender::~Appender() {
  if (fd_ >= 0) ::close(fd_);
}

void ResultFolder::Appender::append(std::string_view text) { writeAll(fd_, text, file_); }

void ResultFolder::Appender::close() {
  // A second call does nothing. fd_ is given up before anything can throw, so the destructor does
  // not close the same number again, which might by then belong to another file.
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    throw WriteFailed{file_, errnoText(e)};
  }
  if (::close(fd) != 0) throw WriteFailed{file_, errnoText(errno)};
}

// `path` need not exist. For /a/run/new/x and the folder /a/run, stat fails on x and on new, then
// matches at /a/run. Comparing device and inode instead of text also finds the folder under
// another spelling.
bool withinFolder(const std::string& path, std::pair<dev_t, ino_t> folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // If links cannot be resolved, the absolute path with "." and ".." folded away is used instead.
  if (ec) p = fs::absolute(path, ec).lexically_normal();
  for (;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == folder.first && st.st_ino == folder.second) return true;
    // The parent of the root is the root itself, so without this test the climb would not end.
    if (p == p.root_path() || p.empty()) return false;
    p = p.parent_path();
  }
}

}  // namespace cd::sim
