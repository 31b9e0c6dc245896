// The folders `citydrive simulate` writes: a simulation run (by a run or by `merge`), a
// comparison (by `diff`) or a sweep (by `sweep`, or `merge` of sweep shards: a run folder for each
// point of its grid under `points/`). A folder holds one whole run or says that it does not:
//
// - `run.json`, the run record, is written first, in one step (under a temporary name, then
//   renamed): what the folder holds (a simulation's options and shard, or the folders compared).
//   A record that says "starting" belongs to a run that had not yet cleared what an earlier run
//   left; resuming it starts afresh.
// - The files of the kind follow; a simulation appends `sessions.jsonl` as its players finish.
// - `manifest.json` is written last, in one step: the format version, and every file of the kind
//   with its size and SHA-256. Without it the folder is a run cut short; with it, a reader checks
//   every file against it.
// - `.citydrive.lock` holds the kernel lock (flock) a writer keeps for its whole life; readers
//   take it shared, so no folder is read while a run writes it.
//
// Every file is created anew without following links and without reusing a name another process
// made (O_CREAT | O_EXCL | O_NOFOLLOW, by descriptor of the folder); a folder that holds anything
// a run of ours does not write is refused before anything in it is touched.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cd::sim {

using Json = nlohmann::ordered_json;

// Bad input (an option, a folder, a file in it): one line, exit status 2.
struct Refused {
  std::string message;
};

// A write that failed once a run was under way (exit status 3). `file` is the path written.
struct WriteFailed {
  WriteFailed(std::string file, std::string why) : file(std::move(file)), why(std::move(why)) {}
  std::string file;
  std::string why;
  std::string after;  // what the caller adds: what the failure left
};

enum class FolderKind { Simulation, Comparison, Sweep };

// The format of a result folder. A change that adds, removes or changes a file of a folder raises
// it and says here what the new format holds:
//   1: a simulation: run.json, sessions.jsonl, summary.json, report.html;
//      a comparison: run.json, diff.json, diff.html.
//   2: a simulation adds sessions.csv; its session lines add seconds per activity, the funnel and
//      the fixes, its summary the whole run's totals; a comparison's diff.json is paired or
//      unpaired with intervals and false discoveries held to their rate.
//   3: a simulation's session lines add the player's segment and, on a day's last session, the
//      return decision; its players leave, so a player's sessions end at the day it did not come
//      back after; sessions.csv adds the segment and the decision, summary.json retention, ARPDAU,
//      revenue per install and the segments, and its days are over the players active that day.
//      A sweep (new in this format): run.json, summary.json, report.html, and the folder points/
//      of run folders.
inline constexpr int kFolderFormat = 3;

// The files of a folder of `kind` in this format, as its manifest lists them (run.json first).
const std::vector<std::string>& folderFiles(FolderKind kind);
std::string_view kindName(FolderKind kind);  // "simulation", "comparison", "sweep"
// The one folder a folder of `kind` may hold ("points" of a sweep), or "" for none.
std::string_view subfolderOf(FolderKind kind);

inline constexpr const char* kRunRecord = "run.json";
inline constexpr const char* kManifest = "manifest.json";
inline constexpr const char* kLockFile = ".citydrive.lock";
// Largest run record and manifest read back.
inline constexpr std::size_t kMaxRunRecordBytes = 16u << 20;
inline constexpr std::size_t kMaxManifestBytes = 64u << 10;

// What a manifest says of one file.
struct FileEntry {
  std::string name;
  std::uint64_t bytes = 0;
  std::string sha256;
};

// A manifest's text read and checked: our marker, the format, the kind and its files in order.
// Empty with `error` set to one line starting with `where` when it is not one.
std::optional<std::vector<FileEntry>> parseManifest(std::string_view text, FolderKind kind, const std::string& where,
                                                    std::string& error);
// A run record's text read and checked: our marker, the format and the kind. Empty with `error`
// set to one line starting with `where` otherwise.
std::optional<Json> parseRunRecord(std::string_view text, FolderKind kind, const std::string& where, std::string& error);

class ResultFolder {
 public:
  // For writing `dir`, created with its parents when missing. Refused (with `option`, such as
  // "--out", leading the line) when another run holds it, when it holds anything a run of ours
  // does not write, or when it holds a folder of the other kind; nothing in it is touched then.
  // Without `create`, a folder that does not exist is refused.
  static ResultFolder forWriting(const std::string& dir, FolderKind kind, const std::string& option,
                                 bool create = true);
  // For reading `dir` of `kind`, locked shared. Refused when it holds anything else, when a run
  // is writing it, when it has no run record of this format, and, unless `cutShortToo`, when it
  // is not complete; a manifest, when there is one, is read and checked here.
  static ResultFolder forReading(const std::string& dir, FolderKind kind, bool cutShortToo);

  ResultFolder(ResultFolder&& other) noexcept;
  ResultFolder& operator=(ResultFolder&&) = delete;
  ~ResultFolder();

  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const;
  // The run record as read (without its state), or null when the folder has none.
  const Json* record() const { return record_ ? &*record_ : nullptr; }
  // The record says its run had not cleared the folder yet.
  bool starting() const { return starting_; }
  bool complete() const { return manifest_.has_value(); }
  bool has(const std::string& name) const;
  // The folder's device and inode.
  std::pair<dev_t, ino_t> identity() const;

  // --- writing

  // Begins a run: puts `record` in place (marked as starting while anything of an earlier run is
  // left), removes the manifest, then every other file of the kind (and calls `clearEarlier`,
  // which clears the kind's subfolder), then writes `record` alone. Refused when it cannot
  // write: nothing has been played yet.
  void start(const Json& record, const std::function<void()>& clearEarlier = {});
  // Removes every file of ours from the folder, the lock file last; the folder itself is left
  // (empty, unless something appeared in it meanwhile) for its parent to remove.
  void removeAll();
  // A file of the folder, created anew and written as a whole.
  void write(const std::string& name, std::string_view text);
  // A file being written piece by piece (sessions.jsonl), synced and closed by `close` or the
  // destructor.
  class Appender {
   public:
    Appender() = default;
    Appender(Appender&& o) noexcept : fd_(o.fd_), file_(std::move(o.file_)) { o.fd_ = -1; }
    Appender& operator=(Appender&& o) noexcept;
    ~Appender();
    void append(std::string_view text);
    void close();

   private:
    friend class ResultFolder;
    int fd_ = -1;
    std::string file_;
  };
  // Created anew; or, with `keep` bytes, the file as it is cut back to its first `keep` bytes.
  Appender create(const std::string& name);
  Appender reopen(const std::string& name, std::uint64_t keep);
  void remove(const std::string& name);
  // Ends the run: the manifest naming every file of the kind with its size and hash, in one step.
  void finish();

  // --- reading (each file a regular file, never a link, within `maxBytes`; in a complete folder
  // of the size the manifest gives and, once read, of its hash)

  // Reads and checks the manifest (forReading does when there is one), against which every file
  // read after is checked.
  void readManifest();
  std::string read(const std::string& name, std::size_t maxBytes) const;
  // The file line by line (without its newline), each line at most `maxLine` bytes. `line` gets
  // the text, its number from 1 and the offset just past its newline. Bytes after the last newline
  // are refused unless `tornTailToo` (the end of a run cut short), where they are left out.
  void readLines(const std::string& name, std::uint64_t maxBytes, std::size_t maxLine, bool tornTailToo,
                 const std::function<void(std::string_view line, int number, std::uint64_t end)>& line) const;
  // Reads a file through only to check it against the manifest.
  void check(const std::string& name, std::uint64_t maxBytes) const;

 private:
  ResultFolder(std::string path, FolderKind kind, int dirFd);
  // Lists the folder: refuses what no run of ours writes; fills `present`.
  void scan(const std::string& lead, bool forWriting);
  void readRecord(const std::string& lead, bool forWriting);
  void lock(bool exclusive, const std::string& lead);
  int openRead(const std::string& name, std::uint64_t maxBytes, struct stat& st) const;
  void writeInOneStep(const std::string& name, std::string_view text);
  void syncFolder();
  const FileEntry* entry(const std::string& name) const;
  void checkAgainstManifest(const std::string& name, std::uint64_t bytes, const std::string& sha256) const;

  std::string path_;
  FolderKind kind_;
  int dirFd_ = -1;
  int lockFd_ = -1;
  bool createdLock_ = false;
  std::map<std::string, bool> present_;  // name -> true (ours) for every entry
  std::optional<Json> record_;
  bool starting_ = false;
  std::uint64_t recordBytes_ = 0;
  std::string recordSha256_;
  std::optional<std::vector<FileEntry>> manifest_;
};

// True when `path` is `folder` or lies inside it (each folder by device and inode), so a command
// can refuse to write into what it reads.
bool withinFolder(const std::string& path, std::pair<dev_t, ino_t> folder);

}  // namespace cd::sim
