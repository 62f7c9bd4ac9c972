/*
 * Computes a 32-bit hash incrementally. Add folds each complete 4-byte word into fHash through Mix
 * and keeps up to three leftover bytes in fTail, counted by fCount. End folds in the tail and the
 * total byte count fSize on a copy, so more data can still be added afterwards.
 */
#include "broker/murmurhash2a.h"

#include <cstring>

namespace broker {

namespace {
constexpr uint32_t m = 0x5BD1E995;
constexpr int r = 24;

inline void Mix(uint32_t& h, uint32_t k) {
  k *= m;
  k ^= k >> r;
  k *= m;
  h *= m;
  h ^= k;
}
}  // namespace

void TMurmurHash2A::Add(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  fSize += static_cast<uint32_t>(len);
  // Finishes a word begun by an earlier call before taking whole words, so pieces hash like their
  // concatenation. Example: two bytes held, then Add of 5 bytes: two complete the word, and the
  // last three go to the tail because fewer than 4 remain.
  while (len && (len < 4 || fCount)) {
    fTail |= uint32_t(*p++) << (fCount * 8);
    ++fCount;
    --len;
    if (fCount == 4) {
      Mix(fHash, fTail);
      fTail = 0;
      fCount = 0;
    }
  }
  // Whole words are read straight from the input once no partial word is pending.
  while (len >= 4) {
    uint32_t k;
    std::memcpy(&k, p, 4);  // little-endian host
    Mix(fHash, k);
    p += 4;
    len -= 4;
  }
  // At most three bytes are left here; they wait in fTail for the next Add or for End.
  while (len) {
    fTail |= uint32_t(*p++) << (fCount * 8);
    ++fCount;
    --len;
  }
}

uint32_t TMurmurHash2A::End() const {
  uint32_t h = fHash;
  Mix(h, fTail);
  Mix(h, fSize);
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint32_t TMurmurHash2A::Hash(const void* data, size_t len, uint32_t seed) {
  TMurmurHash2A h(seed);
  h.Add(data, len);
  return h.End();
}

}  // namespace broker
