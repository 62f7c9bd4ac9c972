// Protocol-buffer wire format: a writer that appends fields to a byte string,
// raw encoders for records of known size, and a reader that walks the fields
// of a received buffer. The reader treats
// its input as untrusted: every length is checked against the bytes left and
// every fault raises EProtocolBuffer; it never reads past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace broker {

class EProtocolBuffer : public rtl::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EProtocolBuffer"; }
};

enum class TWireType : uint8_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

inline uint32_t ZigZag32(int32_t n) {
  return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
}
inline uint64_t ZigZag64(int64_t n) {
  return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}
inline int32_t UnZigZag32(uint32_t n) { return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1)); }
inline int64_t UnZigZag64(uint64_t n) { return static_cast<int64_t>((n >> 1) ^ (~(n & 1) + 1)); }

// Raw encoders for a record whose size is known: each writes at p, which has
// room for the value, and returns the end. Little-endian host.
inline size_t VarintSize(uint64_t v) {
  // 1 + floor(bits / 7) of the value, at least one byte.
  const int bits = 64 - __builtin_clzll(v | 1);
  return static_cast<size_t>((bits + 6) / 7);
}
inline char* PutVarint(char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}
inline char* PutFixed32(char* p, uint32_t v) {
  std::memcpy(p, &v, 4);
  return p + 4;
}
inline char* PutFixed64(char* p, uint64_t v) {
  std::memcpy(p, &v, 8);
  return p + 8;
}
inline char* PutDouble(char* p, double v) {
  std::memcpy(p, &v, 8);
  return p + 8;
}
// A key of a tag below 16: one byte.
inline char* PutKey(char* p, uint32_t tag, TWireType wt) {
  *p = static_cast<char>((tag << 3) | static_cast<uint32_t>(wt));
  return p + 1;
}
inline char* PutLengthDelimited(char* p, std::string_view b) {
  p = PutVarint(p, b.size());
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p + b.size();
}

class TPbWriter {
 public:
  TPbWriter() = default;
  // Writes into Buffer's storage (its contents are dropped).
  explicit TPbWriter(std::string Buffer) : fOut(std::move(Buffer)) { fOut.clear(); }
  void Key(uint32_t tag, TWireType wt) { Varint((uint64_t(tag) << 3) | uint64_t(wt)); }
  void Varint(uint64_t v);
  void Fixed32(uint32_t v);
  void Fixed64(uint64_t v);

  // Field writers: key and value.
  void WriteSInt32(uint32_t tag, int32_t v) { Key(tag, TWireType::Varint), Varint(ZigZag32(v)); }
  void WriteSInt64(uint32_t tag, int64_t v) { Key(tag, TWireType::Varint), Varint(ZigZag64(v)); }
  void WriteUInt64(uint32_t tag, uint64_t v) { Key(tag, TWireType::Varint), Varint(v); }
  void WriteFixed32(uint32_t tag, uint32_t v) { Key(tag, TWireType::Fixed32), Fixed32(v); }
  void WriteDouble(uint32_t tag, double v);
  // Always written, also when empty.
  void WriteString(uint32_t tag, std::string_view s) { WriteLengthDelimited(tag, s); }
  // Left out when empty.
  void WriteBytes(uint32_t tag, std::string_view b) {
    if (!b.empty()) WriteLengthDelimited(tag, b);
  }
  void WriteLengthDelimited(uint32_t tag, std::string_view b);
  // Packed varints; nothing for an empty array.
  void WritePackedUInt64(uint32_t tag, const std::vector<uint64_t>& v);

  // Room for n more bytes, so that a record of known size is written without
  // growing the buffer.
  void Reserve(size_t n) { fOut.reserve(fOut.size() + n); }
  const std::string& Data() const { return fOut; }
  std::string Take() { return std::move(fOut); }
  void Clear() { fOut.clear(); }
  // n more bytes at the end, to be written through the pointer returned.
  char* Extend(size_t n) {
    const size_t at = fOut.size();
    fOut.resize(at + n);
    return fOut.data() + at;
  }

 private:
  std::string fOut;
};

class TPbReader {
 public:
  explicit TPbReader(std::string_view data) : fData(data) {}

  bool AtEnd() const { return fPos >= fData.size(); }
  // Reads the next key; false at the end of the buffer.
  bool Next(uint32_t& tag, TWireType& wt);

  uint64_t Varint();
  uint32_t Fixed32();
  uint64_t Fixed64();
  int32_t SInt32() { return UnZigZag32(static_cast<uint32_t>(Varint())); }
  int64_t SInt64() { return UnZigZag64(Varint()); }
  double Double();
  std::string_view LengthDelimited();
  // Packed varints (one length-delimited field).
  std::vector<uint64_t> PackedUInt64();
  // Skips the value of a field of an undeclared tag by its wire type.
  void Skip(TWireType wt);
  // Raises unless the key's wire type is the expected one.
  static void Expect(TWireType got, TWireType want);

 private:
  std::string_view Take(size_t n);
  std::string_view fData;
  size_t fPos = 0;
};

inline constexpr const char* SUnsupportedWireType = "Unsupported wire type in protocol buffer";

}  // namespace broker
