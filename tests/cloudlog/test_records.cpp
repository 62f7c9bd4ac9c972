/*
 * Checks the protocol-buffer wire form of the cloud-logging records: key bytes per field,
 * zigzagged signed codes, which empty fields are left out, and round trips through Decode with
 * unknown fields stepped over. The in-place encoder is checked against a reference built field by
 * field with TPbWriter. Keys and Hex turn the bytes from EncodeRecord into values a test can
 * compare. The file also covers the bounded zlib helpers and the Add overloads of the live-watches
 * message. Last, it reads a record back with protoc --decode_raw, which needs protoc on the path.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "cloudlog/k.CloudLogging.h"
#include "rtl/files.h"

using namespace k;
using broker::TPbReader;
using broker::TWireType;

namespace {
// The first byte of every field, in order.
template <class R>
std::vector<uint8_t> Keys(const R& rec) {
  // Every test below gets its bytes from EncodeRecord, so Keys reads back exactly what a sender
  // would put on the wire.
  std::string bytes = EncodeRecord(rec);
  TPbReader r(bytes);
  std::vector<uint8_t> keys;
  uint32_t tag;
  TWireType wt;
  while (r.Next(tag, wt)) {
    // A key is the field number shifted left by three, or'ed with the wire type; field 3 as
    // fixed32 (wire type 5) gives 3<<3|5 = 0x1D. The one-byte cast holds while field numbers stay
    // below 32.
    keys.push_back(static_cast<uint8_t>((tag << 3) | static_cast<uint32_t>(wt)));
    // Skip steps over the value by its wire type, so the next call to Next lands on a key.
    r.Skip(wt);
  }
  return keys;
}
// Two upper-case hex digits per byte; b holds the two digits and the terminator.
std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  // Iterating as unsigned char keeps bytes from 0x80 up from printing as negative values.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}
}  // namespace

TEST(Records, DefaultLogRecordCarriesEveryScalarAndStringField) {
  TkLogMessageProtocol rec;
  // Empty strings and zero numbers are all written, and fixed fields keep their 4 or 8 zero bytes.
  // The empty byte fields Data (8) and MessageData (11) get no key at all.
  EXPECT_EQ(Hex(EncodeRecord(rec)),
            "0A00"                  // MessageText ""
            "1000"                  // Level 0
            "1D00000000"            // ProcessId
            "2500000000"            // ThreadId
            "2A00"                  // AppName ""
            "310000000000000000"    // TimeStamp
            "3800"                  // DataFormat 0
            "4A00"                  // LogClass ""
            "510000000000000000");  // ClientID
}

TEST(Records, KeyBytesOfEveryRecord) {
  TkLogMessageProtocol m;
  // One byte each in Data and MessageData makes keys 0x42 and 0x5A appear; left empty, those
  // fields are omitted.
  m.Data = {1};
  m.MessageData = {2};
  EXPECT_EQ(Keys(m), (std::vector<uint8_t>{0x0A, 0x10, 0x1D, 0x25, 0x2A, 0x31, 0x38, 0x42, 0x4A,
                                           0x51, 0x5A}));
  // Command is a varint under key 0x08 and Args a length-delimited field under key 0x12.
  TkLogCommandProtocol c{-6, {1}};
  EXPECT_EQ(Keys(c), (std::vector<uint8_t>{0x08, 0x12}));
  // Both handles go into one packed field, hence a single key.
  EXPECT_EQ(Keys(TkHandleArray{{1, 2}}), (std::vector<uint8_t>{0x0A}));
  EXPECT_EQ(Keys(TkLiveWatch{"n", "v", TkWatchAlign::Right}),
            (std::vector<uint8_t>{0x0A, 0x12, 0x18}));
  TkLogLiveWatchesProtocol lw;
  lw.Watches = {{"a", "1", TkWatchAlign::Left}, {"b", "2", TkWatchAlign::Center}};
  // Each watch is its own embedded message under field 1, so the key repeats.
  EXPECT_EQ(Keys(lw), (std::vector<uint8_t>{0x0A, 0x0A}));
  TkLogMemoryUsageProtocol mu;
  TkLogMemoryUsageProtocol::TEntry e;
  e.Instances = {{"x"}};
  mu.Entries = {e};
  EXPECT_EQ(Keys(mu), (std::vector<uint8_t>{0x0A, 0x10}));
  // An entry's fourth field is length-delimited and carries its instances.
  EXPECT_EQ(Keys(e), (std::vector<uint8_t>{0x0A, 0x10, 0x18, 0x22}));
  EXPECT_EQ(Keys(TkLogMemoryUsageProtocol::TInstance{"c"}), (std::vector<uint8_t>{0x0A}));
}

TEST(Records, LevelAndFormatCodesAreZigZagged) {
  // Zigzag maps a non-negative n to 2n and a negative n to -2n-1. So level 5 gives 10 = 0x0A,
  // format -6 gives 11 = 0x0B, and -1 gives 1.
  struct {
    int32_t level, format;
    const char* levelBytes;
    const char* formatBytes;
  } rows[] = {{4, 0, "1008", "3800"},
              {5, -1, "100A", "3801"},
              {3, -6, "1006", "380B"},
              {0, 3, "1000", "3806"}};
  for (auto r : rows) {
    TkLogMessageProtocol m;
    m.Level = r.level;
    m.DataFormat = r.format;
    std::string hex = Hex(EncodeRecord(m));
    // The empty MessageText pair 0A00 comes directly before the level, which pins the match to
    // field 2.
    EXPECT_NE(hex.find(std::string("0A00") + r.levelBytes), std::string::npos) << hex;
    // The format byte sits between the last zero byte of TimeStamp and LogClass's 4A00, because
    // the empty Data field is left out between them.
    EXPECT_NE(hex.find(std::string("00") + r.formatBytes + "4A00"), std::string::npos) << hex;
  }
  TkLogCommandProtocol c;
  // Key 0x08 with varint 0x0B = 11 unzigzags to -6; with no Args field the vector stays empty.
  c.Decode(std::string("\x08\x0B", 2));
  EXPECT_EQ(c.Command, -6);
  EXPECT_TRUE(c.Args.empty());
}

TEST(Records, RoundTripsAndUnknownTagsAreSkipped) {
  TkLogMessageProtocol m;
  // A non-ASCII character makes the round trip cover multi-byte text.
  m.MessageText = "héllo";
  m.Level = 5;
  // 0xDEADBEEF has its top bit set, which the fixed32 field must carry through unchanged.
  m.ProcessId = 0xDEADBEEF;
  m.ThreadId = 7;
  m.AppName = "app";
  m.TimeStamp = 45000.5;
  m.DataFormat = -2;
  m.Data = {0, 1, 2};
  m.LogClass = "TFoo";
  m.ClientID = 45123.25;
  m.MessageData = {9};
  std::string bytes = EncodeRecord(m);
  // Unknown fields of every wire type in front.
  std::string extra = std::string("\x78\x05", 2) + std::string("\x79", 1) + std::string(8, 'x') +
                      std::string("\x7A\x02zz", 4) + std::string("\x7D", 1) + std::string(4, 'y');
  // The extra fields all use field 15: 0x78 a varint 5, 0x79 eight fixed64 bytes, 0x7A length 2
  // with zz, and 0x7D four fixed32 bytes.
  TkLogMessageProtocol d;
  d.Decode(extra + bytes);
  EXPECT_EQ(d.MessageText, m.MessageText);
  EXPECT_EQ(d.Level, 5);
  EXPECT_EQ(d.ProcessId, 0xDEADBEEFu);
  EXPECT_EQ(d.ThreadId, 7u);
  EXPECT_EQ(d.AppName, "app");
  EXPECT_EQ(d.TimeStamp, 45000.5);
  EXPECT_EQ(d.DataFormat, -2);
  EXPECT_EQ(d.Data, m.Data);
  EXPECT_EQ(d.LogClass, "TFoo");
  EXPECT_EQ(d.ClientID, 45123.25);
  EXPECT_EQ(d.MessageData, m.MessageData);

  TkLogMemoryUsageProtocol mu;
  mu.AllocatedBytes = -5;
  // ClassHandle 1234567890123 needs more than 32 bits, and the two instances give a repeated
  // message nested inside a repeated message.
  TkLogMemoryUsageProtocol::TEntry e{"TFoo", 1234567890123ull, -3, {{"a"}, {"b"}}};
  // Two equal entries check that the repeated embedded field decodes to two elements.
  mu.Entries = {e, e};
  TkLogMemoryUsageProtocol mu2;
  mu2.Decode(EncodeRecord(mu));
  ASSERT_EQ(mu2.Entries.size(), 2u);
  EXPECT_EQ(mu2.Entries[1].ClassHandle, 1234567890123ull);
  EXPECT_EQ(mu2.Entries[1].InstanceCount, -3);
  ASSERT_EQ(mu2.Entries[1].Instances.size(), 2u);
  EXPECT_EQ(mu2.Entries[1].Instances[1].Caption, "b");
  EXPECT_EQ(mu2.AllocatedBytes, -5);
}

// The log record is encoded in place from its exact size: for texts and
// byte fields around the varint length steps and for every level and format
// code, the size is that of the bytes the field writers give, and so are the
// bytes.
TEST(Records, InPlaceEncodingHasItsExactSizeAndTheFieldWritersBytes) {
  // Builds the expected bytes one field at a time with the general writer, in field order 1 to 11.
  auto reference = [](const TkLogMessageFields& f) {
    broker::TPbWriter w;
    w.WriteString(1, f.MessageText);
    w.WriteSInt32(2, f.Level);
    w.WriteFixed32(3, f.ProcessId);
    w.WriteFixed32(4, f.ThreadId);
    w.WriteString(5, f.AppName);
    w.WriteDouble(6, f.TimeStamp);
    w.WriteSInt32(7, f.DataFormat);
    w.WriteBytes(8, f.Data);
    w.WriteString(9, f.LogClass);
    w.WriteDouble(10, f.ClientID);
    w.WriteBytes(11, f.MessageData);
    return w.Take();
  };
  // One buffer of x supplies every text and byte field as a prefix view.
  const std::string big(20000, 'x');
  int cases = 0;
  // Lengths 127/128 and 16383/16384 straddle the points where a varint length grows from one to
  // two bytes and from two to three.
  for (size_t text : {0, 1, 127, 128, 16383, 16384})
    for (size_t data : {0, 1, 128})
      for (int32_t code : {0, -1, 3, 5, -6, 63, -64, 64, INT32_MAX, INT32_MIN}) {
        TkLogMessageFields f;
        f.MessageText = std::string_view(big).substr(0, text);
        f.Level = code;
        f.ProcessId = 0xFFFFFFFFu;
        f.ThreadId = static_cast<uint32_t>(text);
        f.AppName = std::string_view(big).substr(0, data);
        f.TimeStamp = 46000.5 + static_cast<double>(code);
        // ~code mirrors the level (0 gives -1, 64 gives -65), so both zigzag branches run within
        // one record.
        f.DataFormat = ~code;
        f.Data = std::string_view(big).substr(0, data);
        f.LogClass = std::string_view(big).substr(0, text % 200);
        f.ClientID = -1.25;
        // 128 - data % 128 yields 128, 127 and 128 for data 0, 1 and 128, so MessageData is never
        // empty.
        f.MessageData = std::string_view(big).substr(0, 128 - data % 128);
        const std::string want = reference(f);
        ASSERT_EQ(f.EncodedSize(), want.size()) << text << " " << data << " " << code;
        // Eight 0xEE bytes past the expected end catch any write beyond the size that EncodedSize
        // reported.
        std::string got(want.size() + 8, '\xEE');
        char* end = f.EncodeTo(got.data());
        ASSERT_EQ(static_cast<size_t>(end - got.data()), want.size());
        EXPECT_EQ(got.substr(0, want.size()), want) << text << " " << data << " " << code;
        EXPECT_EQ(got.substr(want.size()), std::string(8, '\xEE'));  // nothing beyond
        ++cases;
      }
  // 6 text lengths times 3 data lengths times 10 codes.
  EXPECT_EQ(cases, 6 * 3 * 10);
}

TEST(Records, EmptyArraysAndEmptyLiveWatchesEncodeToNothing) {
  // Records holding only empty repeated fields give no bytes. The memory-usage record still writes
  // its zero AllocatedBytes as 10 00.
  EXPECT_EQ(EncodeRecord(TkLogLiveWatchesProtocol{}), "");
  EXPECT_EQ(EncodeRecord(TkHandleArray{}), "");
  EXPECT_EQ(Hex(EncodeRecord(TkLogMemoryUsageProtocol{})), "1000");
  TkHandleArray h;
  // Field 1 of length 3 holds the varints 01 and AC 02; the latter is 0x2C + 2*128 = 300.
  h.Decode(std::string("\x0A\x03\x01\xAC\x02", 5));
  EXPECT_EQ(h.Handles, (std::vector<uint64_t>{1, 300}));
}

TEST(Records, WrongWireTypeForADeclaredFieldIsAnError) {
  // A key naming a declared field with another wire type throws EProtocolBuffer, whereas unknown
  // fields are skipped.
  TkLogCommandProtocol c;
  EXPECT_THROW(c.Decode(std::string("\x0A\x00", 2)), broker::EProtocolBuffer);  // Command as bytes
  TkHandleArray h;
  EXPECT_THROW(h.Decode(std::string("\x08\x01", 2)), broker::EProtocolBuffer);  // unpacked handle
}

TEST(Zlib, RoundTripDefaultLevelAndBoundedInflate) {
  std::string text(100000, 'a');
  std::string z = ZCompress(text);
  ASSERT_GE(z.size(), 2u);
  // The first two bytes are the zlib stream header.
  EXPECT_EQ(static_cast<uint8_t>(z[0]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(z[1]), 0x9C);  // default level
  EXPECT_EQ(ZDecompress(z, 1 << 20), text);
  // 100000 bytes of output exceed the 1000-byte limit, so inflation stops with EReadError.
  EXPECT_THROW(ZDecompress(z, 1000), rtl::EReadError);
  EXPECT_THROW(ZDecompress("not zlib", 1000), rtl::EReadError);
  // A stream cut in half fails even under a generous limit.
  EXPECT_THROW(ZDecompress(z.substr(0, z.size() / 2), 1 << 20), rtl::EReadError);
  EXPECT_EQ(ZDecompress(ZCompress(""), 10), "");
}

TEST(LiveWatchesMessage, AddOverloadsConvertAndKeepOrder) {
  TkLiveWatchesMessage m;
  m.Add("s", std::string("text"), TkWatchAlign::Right);
  m.Add("i", int32_t(-42));
  m.Add("b", true);
  // The last argument counts decimals: 3.14159 with 2 gives 3.14, and 1234567.5 with 1 keeps all
  // seven integer digits.
  m.Add("d", 3.14159, 2);
  m.Add("big", 1234567.5, 1);
  m.Add("c", "chars");
  auto w = m.GetWatches();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0], (TkLiveWatch{"s", "text", TkWatchAlign::Right}));
  EXPECT_EQ(w[1].Value, "-42");
  // Booleans are written as True, capitalised.
  EXPECT_EQ(w[2].Value, "True");
  EXPECT_EQ(w[3].Value, "3.14");
  EXPECT_EQ(w[4].Value, "1234567.5");
  EXPECT_EQ(w[5].Value, "chars");
}

// protoc --decode_raw is a decoder nobody here wrote.
TEST(Interop, ProtocDecodeRawReadsTheRecord) {
  TkLogMessageProtocol m;
  m.MessageText = "hello";
  m.Level = 3;
  m.ProcessId = 4242;
  m.ThreadId = 0;
  m.AppName = "quillon";
  m.TimeStamp = 1.5;
  m.DataFormat = -4;
  m.Data = {'!', '!'};  // not a valid embedded message, so shown as bytes
  m.LogClass = "TFoo";
  m.ClientID = 2.0;
  // The record goes to a file because the shell feeds it to protoc's standard input.
  std::string path = testing::TempDir() + "record.bin";
  rtl::TFile::WriteAllText(path, EncodeRecord(m));
  std::string cmd = "protoc --decode_raw < " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose returns protoc's exit status; stderr is merged into out, so any protoc message shows on
  // failure.
  ASSERT_EQ(pclose(p), 0) << out;
  // Varints appear raw (zigzag 3 -> 6, -4 -> 7); fixed fields in hex.
  const char* expected =
      "1: \"hello\"\n"
      "2: 6\n"
      "3: 0x00001092\n"
      "4: 0x00000000\n"
      "5: \"quillon\"\n"
      "6: 0x3ff8000000000000\n"
      "7: 7\n"
      "8: \"!!\"\n"
      "9: \"TFoo\"\n"
      "10: 0x4000000000000000\n";
  // 4242 is 0x1092, and 1.5 and 2.0 appear as their IEEE bit patterns. The empty MessageData has
  // no line.
  EXPECT_EQ(out, expected);
}
