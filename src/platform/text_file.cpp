#include "platform/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cd {

std::optional<std::string> readTextFile(const std::string& path, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string content;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  const int readErrno = errno;
  std::fclose(f);
  if (failed) {
    reason = std::strerror(readErrno);
    return std::nullopt;
  }
  return content;
}

}  // namespace cd
