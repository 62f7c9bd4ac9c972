// MurmurHash2A, 32-bit, in its incremental form: bytes may be fed in any
// number of pieces and the result equals the one-shot hash of their
// concatenation. The broker framing uses it (seed 0) as its checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace broker {

class TMurmurHash2A {
 public:
  explicit TMurmurHash2A(uint32_t seed = 0) : fHash(seed) {}
  void Add(const void* data, size_t len);
  void Add(std::string_view s) { Add(s.data(), s.size()); }
  // The hash of everything added; the state is left unchanged.
  uint32_t End() const;

  static uint32_t Hash(const void* data, size_t len, uint32_t seed = 0);

 private:
  uint32_t fHash;
  uint32_t fTail = 0;
  uint32_t fCount = 0;
  uint32_t fSize = 0;
};

}  // namespace broker
