/*
 * Checks the broker's wire primitives against fixed expectations: the streaming TMurmurHash2A
 * against a one-shot reference written out here, the checksum frame that TBrokerMessage appends
 * and strips, its frame popping and buffer recycling, and the protocol-buffer ZigZag helpers,
 * writer and reader. Each test builds its own hasher, message, writer or reader, so the tests
 * share no state and can run in any order. Malformed protocol-buffer input is expected to raise
 * EProtocolBuffer rather than return partial results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "broker/brokermessage.h"
#include "broker/murmurhash2a.h"
#include "broker/protobuf.h"

using namespace broker;

namespace {
// The one-shot MurmurHash2A as published, as an independent reference.
uint32_t ReferenceMurmur2A(const void* key, int len, uint32_t seed) {
  const uint32_t m = 0x5bd1e995;
  const int r = 24;
  // The full length is saved here because len is counted down by the block loop, and the original
  // value is still needed for the final mix.
  uint32_t l = len;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  uint32_t h = seed;
  // Folds one 32-bit word into the running hash: the word is multiplied, xored with itself shifted
  // right by r, multiplied again, and then xored into the hash after the hash itself has been
  // multiplied.
  auto mmix = [&](uint32_t& hh, uint32_t k) {
    k *= m;
    k ^= k >> r;
    k *= m;
    hh *= m;
    hh ^= k;
  };
  // Whole 4-byte blocks are copied with memcpy in host byte order, which avoids an unaligned read
  // from the byte pointer.
  while (len >= 4) {
    uint32_t k;
    std::memcpy(&k, data, 4);
    mmix(h, k);
    data += 4;
    len -= 4;
  }
  uint32_t t = 0;
  // The 1 to 3 leftover bytes are packed into t, with byte 0 lowest; the fallthrough makes a
  // 3-byte tail set all three bytes. On a 0-byte tail t stays 0.
  switch (len) {
    case 3:
      t ^= data[2] << 16;
      [[fallthrough]];
    case 2:
      t ^= data[1] << 8;
      [[fallthrough]];
    case 1:
      t ^= data[0];
  }
  // The tail word is mixed in even when it is zero, and the saved length follows it. An input of
  // four zero bytes therefore hashes differently from the empty input.
  mmix(h, t);
  mmix(h, l);
  // The final shift, multiply and shift spread the last mixed bits across the whole word.
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}
}  // namespace

// With seed 0 and no bytes added, End is expected to yield 0.
TEST(MurmurHash2A, EmptyStreamIsZero) { EXPECT_EQ(TMurmurHash2A().End(), 0u); }

TEST(MurmurHash2A, AnySplitEqualsTheOneShotHash) {
  const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789";
  // Every prefix length from 0 to the whole text is tried, and each length is also split at every
  // point a. Add must carry a partial block over to the next call: for example, len 5 split at 1
  // adds 1 byte and then 4, and must still equal the one-shot hash.
  for (size_t len = 0; len <= text.size(); ++len) {
    uint32_t want = ReferenceMurmur2A(text.data(), static_cast<int>(len), 0);
    EXPECT_EQ(TMurmurHash2A::Hash(text.data(), len), want) << len;
    for (size_t a = 0; a <= len; ++a) {
      TMurmurHash2A h;
      h.Add(std::string_view(text).substr(0, a));
      h.Add(std::string_view(text).substr(a, len - a));
      ASSERT_EQ(h.End(), want) << len << " split at " << a;
    }
    // Feeding one byte per call is the hardest split, because every 4-byte block is assembled
    // across four calls.
    TMurmurHash2A bytes;  // one byte at a time
    for (size_t i = 0; i < len; ++i) bytes.Add(&text[i], 1);
    ASSERT_EQ(bytes.End(), want);
  }
}

TEST(BrokerMessage, ChecksumFrameIsLittleEndianOverAllFrames) {
  TBrokerMessage m;
  m.Push("");
  m.Push(std::string(1, '\x05'));
  m.Push("Default");
  m.Push("payload");
  m.AppendChecksum();
  ASSERT_EQ(m.FrameCount(), 5u);
  // The checksum covers the plain concatenation of the frames, so frame boundaries add nothing:
  // the empty frame contributes no bytes.
  std::string all = std::string("") + "\x05" + "Default" + "payload";
  uint32_t want = ReferenceMurmur2A(all.data(), static_cast<int>(all.size()), 0);
  const std::string& c = m.Frame(4);
  ASSERT_EQ(c.size(), 4u);
  // Byte i of the checksum frame must equal bits 8i to 8i+7 of the hash, least significant byte
  // first.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint8_t>(c[i]), (want >> (8 * i)) & 0xFF);
  EXPECT_TRUE(m.CheckAndStripChecksum());
  EXPECT_EQ(m.FrameCount(), 4u);
}

TEST(BrokerMessage, BadChecksumsAreRefusedAndLeaveTheMessage) {
  struct Case {
    const char* name;
    std::string last;
  } cases[] = {{"three bytes", std::string(3, '\0')},
               {"five bytes", std::string(5, '\0')},
               {"wrong", "abcd"}};
  for (const auto& c : cases) {
    TBrokerMessage m;
    m.Push("x");
    m.Push(c.last);
    // A refused check must leave both frames in place, so a caller still holds the message
    // unchanged.
    EXPECT_FALSE(m.CheckAndStripChecksum()) << c.name;
    EXPECT_EQ(m.FrameCount(), 2u);
  }
  // A message with no frames has no checksum to check and is refused as well.
  TBrokerMessage none;
  EXPECT_FALSE(none.CheckAndStripChecksum());
}

TEST(BrokerMessage, PopStringIsEmptyWhenNoFrameIsLeft) {
  TBrokerMessage m;
  m.Push("a");
  EXPECT_EQ(m.PopString(), "a");
  EXPECT_EQ(m.PopString(), "");
  // Frames pushed in front after pops take the popped places, in order.
  m.Push("x");
  m.Push("y");
  m.PopString();
  m.PushFront("b");
  m.PushFront("a");
  ASSERT_EQ(m.FrameCount(), 3u);
  EXPECT_EQ(m.Frame(0), "a");
  EXPECT_EQ(m.Frame(1), "b");
  EXPECT_EQ(m.Frame(2), "y");
}

TEST(BrokerMessage, RecycleEmptiesAndKeepsOneModestBuffer) {
  TBrokerMessage m;
  m.Push(std::string(1000, 'r'));
  m.Push("small");
  m.Recycle();
  EXPECT_EQ(m.FrameCount(), 0u);
  std::string b = m.TakeBuffer();
  EXPECT_TRUE(b.empty());
  EXPECT_GE(b.capacity(), 1000u);
  // The kept buffer is handed out only once; a second TakeBuffer yields a string of default
  // capacity.
  EXPECT_EQ(m.TakeBuffer().capacity(), std::string().capacity());
  m.Push(std::string(1 << 20, 'x'));  // a snapshot's buffer is let go
  m.Recycle();
  // A 1 MiB payload buffer is not kept across Recycle.
  EXPECT_LT(m.TakeBuffer().capacity(), 1u << 20);
}

// ZigZag maps non-negative n to 2n and negative n to 2|n|-1. For example, -6 gives 11 and 3 gives
// 6, so INT32_MAX and INT32_MIN take the two largest codes.
TEST(ProtoBuf, ZigZagTable) {
  struct {
    int32_t n;
    uint32_t z;
  } rows[] = {{0, 0},
              {-1, 1},
              {1, 2},
              {-2, 3},
              {3, 6},
              {-6, 11},
              {4, 8},
              {5, 10},
              {INT32_MAX, 0xFFFFFFFE},
              {INT32_MIN, 0xFFFFFFFF}};
  for (auto r : rows) {
    EXPECT_EQ(ZigZag32(r.n), r.z) << r.n;
    EXPECT_EQ(UnZigZag32(r.z), r.n);
  }
  EXPECT_EQ(ZigZag64(INT64_MIN), UINT64_MAX);
  EXPECT_EQ(UnZigZag64(UINT64_MAX), INT64_MIN);
}

TEST(ProtoBuf, WriterBytes) {
  TPbWriter w;
  // Unlike the empty bytes field on the next line, an empty string field still appears in the
  // expected output.
  w.WriteString(1, "");
  w.WriteBytes(2, "");  // absent
  w.WriteSInt32(3, -6);
  w.WriteFixed32(4, 0x01020304);
  w.WriteUInt64(5, 300);
  w.WritePackedUInt64(6, {1, 300});
  w.WritePackedUInt64(7, {});  // absent
  const std::string want = std::string("\x0A\x00", 2) + "\x18\x0B" + "\x25\x04\x03\x02\x01" +
                           "\x28\xAC\x02" + "\x32\x03\x01\xAC\x02";
  EXPECT_EQ(w.Data(), want);
}

TEST(ProtoBuf, MalformedInputRaisesAndNeverOverReads) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"length beyond the buffer", std::string("\x12\x05"
                                               "abc",
                                               5)},
      {"huge length", std::string("\x12\xFF\xFF\xFF\xFF\x0F", 6)},
      {"varint longer than 10 bytes",
       std::string("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12)},
      {"tenth varint byte too big",
       std::string("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", 11)},
      {"truncated varint", std::string("\x08\x80", 2)},
      {"truncated fixed32", std::string("\x1D\x01\x02", 3)},
      {"truncated fixed64", std::string("\x31\x01\x02\x03", 4)},
      {"wire type 3", std::string("\x0B", 1)},
      {"wire type 7", std::string("\x0F", 1)},
      {"tag 0", std::string("\x00\x00", 2)},
  };
  // Each case is read with Next and Skip until the input runs out. A reader that accepted the
  // bytes would end the loop normally, and EXPECT_THROW would then fail with the case's name.
  for (const auto& c : cases) {
    // Copy into an exact-size heap buffer so that an over-read shows under ASan.
    std::unique_ptr<char[]> buf(new char[c.bytes.size()]);
    std::memcpy(buf.get(), c.bytes.data(), c.bytes.size());
    TPbReader r(std::string_view(buf.get(), c.bytes.size()));
    EXPECT_THROW(
        {
          uint32_t tag;
          TWireType wt;
          while (r.Next(tag, wt)) r.Skip(wt);
        },
        EProtocolBuffer)
        << c.name;
  }
}

TEST(ProtoBuf, UnsupportedWireTypeMessage) {
  TPbReader r(std::string_view("\x0B", 1));
  uint32_t tag;
  TWireType wt;
  // Next is expected to throw before returning; reaching FAIL means it accepted wire type 3.
  try {
    r.Next(tag, wt);
    FAIL();
  } catch (const EProtocolBuffer& e) {
    EXPECT_STREQ(e.what(), "Unsupported wire type in protocol buffer");
  }
}

TEST(ProtoBuf, PackedArrayMustBeWhole) {
  // Length 2 holding one complete varint and the first byte of another.
  std::string bytes("\x0A\x02\x01\x80", 4);
  TPbReader r(bytes);
  uint32_t tag;
  TWireType wt;
  // Next takes only the tag here. PackedUInt64 must then notice that the second varint is cut off
  // at the declared length, instead of reading on.
  ASSERT_TRUE(r.Next(tag, wt));
  EXPECT_THROW(r.PackedUInt64(), EProtocolBuffer);
  // The whole array of length 3 decodes as the two values written by WritePackedUInt64 in
  // WriterBytes.
  TPbReader ok(std::string_view("\x0A\x03\x01\xAC\x02", 5));
  ASSERT_TRUE(ok.Next(tag, wt));
  EXPECT_EQ(ok.PackedUInt64(), (std::vector<uint64_t>{1, 300}));
}
