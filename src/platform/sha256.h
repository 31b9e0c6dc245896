// SHA-256 (FIPS 180-4): names the exact bytes of a file in a record of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cd {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // The digest of everything given, as 64 lowercase hex digits. Ends the hashing.
  std::string hex();

 private:
  void block(const unsigned char* p);

  std::array<std::uint32_t, 8> h_;
  std::array<unsigned char, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes given
};

std::string sha256Hex(std::string_view bytes);

}  // namespace cd
