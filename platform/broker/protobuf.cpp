/*
 * Encodes and decodes the protocol-buffer wire format. TPbWriter appends keys and values to its
 * string; a packed field is built in a nested writer, so its byte length is known before the
 * length prefix is written. TPbReader walks a string_view with the cursor fPos, and every read
 * goes through Take or a bounds check, so short or oversized input raises EProtocolBuffer. A
 * caller loops on Next for each key, then reads the value by its wire type, or calls Skip for it.
 */
#include "broker/protobuf.h"

#include <cstring>

namespace broker {

void TPbWriter::Varint(uint64_t v) {
  char buf[10];
  // PutVarint returns the end pointer, so the difference is the 1 to 10 bytes used; ten is enough
  // for any 64-bit value.
  fOut.append(buf, static_cast<size_t>(PutVarint(buf, v) - buf));
}

void TPbWriter::Fixed32(uint32_t v) {
  char buf[4];
  fOut.append(buf, static_cast<size_t>(PutFixed32(buf, v) - buf));
}

void TPbWriter::Fixed64(uint64_t v) {
  char buf[8];
  fOut.append(buf, static_cast<size_t>(PutFixed64(buf, v) - buf));
}

void TPbWriter::WriteDouble(uint32_t tag, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Key(tag, TWireType::Fixed64);
  Fixed64(bits);
}

void TPbWriter::WriteLengthDelimited(uint32_t tag, std::string_view b) {
  Key(tag, TWireType::LengthDelimited);
  Varint(b.size());
  fOut.append(b.data(), b.size());
}

void TPbWriter::WritePackedUInt64(uint32_t tag, const std::vector<uint64_t>& v) {
  if (v.empty()) return;
  TPbWriter inner;
  for (uint64_t x : v) inner.Varint(x);
  WriteLengthDelimited(tag, inner.Data());
}

std::string_view TPbReader::Take(size_t n) {
  // Compared with the bytes left, which cannot underflow because fPos never passes fData.size(),
  // so n + fPos is never formed and cannot overflow.
  if (n > fData.size() - fPos) throw EProtocolBuffer("Truncated protocol buffer");
  std::string_view r = fData.substr(fPos, n);
  fPos += n;
  return r;
}

uint64_t TPbReader::Varint() {
  uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    if (fPos >= fData.size()) throw EProtocolBuffer("Truncated varint in protocol buffer");
    uint8_t b = static_cast<uint8_t>(fData[fPos++]);
    // The tenth byte carries only bit 63, so a value above 1 there would not fit in 64 bits.
    if (i == 9 && b > 1) throw EProtocolBuffer("Varint too long in protocol buffer");
    v |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  throw EProtocolBuffer("Varint too long in protocol buffer");
}

uint32_t TPbReader::Fixed32() {
  std::string_view b = Take(4);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(b[i])) << (8 * i);
  return v;
}

uint64_t TPbReader::Fixed64() {
  std::string_view b = Take(8);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<uint8_t>(b[i])) << (8 * i);
  return v;
}

double TPbReader::Double() {
  uint64_t bits = Fixed64();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string_view TPbReader::LengthDelimited() {
  uint64_t n = Varint();
  // Checked while n is still 64-bit; casting first could turn a huge length into a small one where
  // size_t is 32-bit.
  if (n > fData.size() - fPos)
    throw EProtocolBuffer("Length beyond the end of the protocol buffer");
  return Take(static_cast<size_t>(n));
}

std::vector<uint64_t> TPbReader::PackedUInt64() {
  TPbReader inner(LengthDelimited());
  std::vector<uint64_t> v;
  while (!inner.AtEnd()) v.push_back(inner.Varint());
  return v;
}

bool TPbReader::Next(uint32_t& tag, TWireType& wt) {
  if (AtEnd()) return false;
  uint64_t key = Varint();
  uint32_t w = static_cast<uint32_t>(key & 7);
  // Only the four wire types of TWireType are accepted; groups (3 and 4) are rejected here rather
  // than skipped.
  if (w != 0 && w != 1 && w != 2 && w != 5) throw EProtocolBuffer(SUnsupportedWireType);
  // Field numbers run from 1 to 2^29 - 1; 0 and larger numbers are rejected.
  if ((key >> 3) > 0x1FFFFFFF || (key >> 3) == 0)
    throw EProtocolBuffer("Invalid tag in protocol buffer");
  tag = static_cast<uint32_t>(key >> 3);
  wt = static_cast<TWireType>(w);
  return true;
}

void TPbReader::Skip(TWireType wt) {
  switch (wt) {
    case TWireType::Varint:
      Varint();
      break;
    case TWireType::Fixed64:
      Take(8);
      break;
    case TWireType::LengthDelimited:
      LengthDelimited();
      break;
    case TWireType::Fixed32:
      Take(4);
      break;
    default:
      throw EProtocolBuffer(SUnsupportedWireType);
  }
}

void TPbReader::Expect(TWireType got, TWireType want) {
  if (got != want) throw EProtocolBuffer("Unexpected wire type in protocol buffer");
}

}  // namespace broker
