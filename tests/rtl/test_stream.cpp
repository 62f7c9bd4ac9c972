// Streams: seeking, sizes, reads past the end, growth, copying, file modes
// and their errors.
#include <gtest/gtest.h>

#include <string>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"

using namespace rtl;

namespace {

// Allocates n bytes, then shrinks the string to the count Read returns, so a short read near the
// end gives a shorter string: with 2 bytes left and n = 10, the result has 2 characters.
std::string Read(TStream& s, int64_t n) {
  std::string r(static_cast<size_t>(n), '\0');
  r.resize(static_cast<size_t>(s.Read(r.data(), n)));
  return r;
}

// Each test gets a fresh temporary directory, and TearDown deletes it recursively, so files from
// one test never reach another.
class StreamFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir = TPath::CreateTempDirectory("stream"); }
  void TearDown() override { TDirectory::Delete(dir, true); }
  std::string Path(const char* name) const { return PathCombine(dir, name); }
  std::string dir;
};

}  // namespace

// Writing 10 bytes leaves the position at 10. The rows then give 3 from the start, 3+2=5, 5-1=4,
// 10-2=8, 10+0=10 and 10+5=15. Seeking past the end is allowed and does not change Size.
TEST(MemoryStream, SeekFromEachOrigin) {
  TMemoryStream m;
  m.WriteBuffer("0123456789", 10);
  const struct {
    int64_t offset;
    TSeekOrigin origin;
    int64_t want;
  } rows[] = {
      {3, soBeginning, 3}, {2, soCurrent, 5}, {-1, soCurrent, 4},
      {-2, soEnd, 8},      {0, soEnd, 10},    {5, soEnd, 15},
  };
  for (const auto& r : rows)
    EXPECT_EQ(m.Seek(r.offset, r.origin), r.want) << r.offset << " " << int(r.origin);
  EXPECT_EQ(m.Position(), 15);
  EXPECT_EQ(m.Size(), 10);
}

// Both refused calls would land at -1 (3-4 and -1), and the position stays at the end of "abc".
TEST(MemoryStream, NegativePositionIsRefused) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  EXPECT_THROW(m.Seek(-4, soEnd), EStreamError);
  EXPECT_THROW(m.SetPosition(-1), EStreamError);
  EXPECT_EQ(m.Position(), 3);
}

// Read returns whatever is left, and nothing once the position is past the end, even far past it.
// ReadBuffer needs the full count: from position 2 only "llo" (3 bytes) remains of the 4 asked
// for, so it raises.
TEST(MemoryStream, ReadPastTheEnd) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  m.SetPosition(3);
  EXPECT_EQ(Read(m, 10), "lo");
  EXPECT_EQ(Read(m, 10), "");
  m.SetPosition(50);
  EXPECT_EQ(Read(m, 1), "");
  m.SetPosition(2);
  char buf[8];
  try {
    m.ReadBuffer(buf, 4);
    FAIL() << "no EReadError";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

// "ab" puts the end at 2. Seeking 3 past it gives 5, and writing there makes the size 6 with bytes
// 2 to 4 zeroed. Six bytes written from position 1 then reach 7.
TEST(MemoryStream, WritePastTheEndFillsTheGapWithZeros) {
  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  m.Seek(3, soEnd);
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6), std::string("ab\0\0\0z", 6));
  m.SetPosition(1);
  m.WriteBuffer("XYZWVU", 6);  // overwrites and extends
  EXPECT_EQ(m.Size(), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 7), "aXYZWVU");
}

// Shrinking to 3 pulls the position back from 6 to 3. Growing to 5 keeps it at 3, and the two new
// bytes are zero.
TEST(MemoryStream, SetSizeGrowsWithZerosAndShrinksThePosition) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.SetSize(3);
  EXPECT_EQ(m.Position(), 3);
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 3);
  m.SetPosition(0);
  EXPECT_EQ(Read(m, 10), std::string("abc\0\0", 5));
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_THROW(m.SetSize(-1), EStreamError);
}

// Counts capacity changes over 100000 one-byte writes. Fewer than 40 means capacity grows by a
// factor, since fixed-step growth would change it far more often. The last byte is 99999 truncated
// to 8 bits.
TEST(MemoryStream, ByteWiseWritesGrowGeometrically) {
  TMemoryStream m;
  int reallocations = 0;
  int64_t capacity = m.Capacity();
  for (int i = 0; i < 100000; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    m.WriteBuffer(&b, 1);
    if (m.Capacity() != capacity) {
      ++reallocations;
      capacity = m.Capacity();
    }
  }
  EXPECT_EQ(m.Size(), 100000);
  EXPECT_LT(reallocations, 40);
  m.SetPosition(99999);
  uint8_t last = 0;
  m.ReadBuffer(&last, 1);
  EXPECT_EQ(last, static_cast<uint8_t>(99999));
}

// A count of 0 copies the whole source from its start and ignores position 7. Count 3 from
// position 2 appends "234" at dst position 10. From 8 only 2 bytes remain, so 5 raises.
TEST(MemoryStream, CopyFromWholeAndPart) {
  TStringStream src("0123456789");
  TMemoryStream dst;
  src.SetPosition(7);
  EXPECT_EQ(dst.CopyFrom(&src, 0), 10);  // 0: everything from the start
  src.SetPosition(2);
  EXPECT_EQ(dst.CopyFrom(&src, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.Memory()), 13), "0123456789234");
  src.SetPosition(8);
  EXPECT_THROW(dst.CopyFrom(&src, 5), EReadError);
}

// LoadFromStream takes the whole source whatever its position (4) and rewinds m to 0. SaveToStream
// writes all of m despite position 5.
TEST(MemoryStream, LoadAndSaveThroughStreams) {
  TStringStream src("payload");
  src.SetPosition(4);
  TMemoryStream m;
  m.LoadFromStream(&src);
  EXPECT_EQ(m.Size(), 7);
  EXPECT_EQ(m.Position(), 0);
  m.SetPosition(5);
  TStringStream out;
  m.SaveToStream(&out);
  EXPECT_EQ(out.DataString(), "payload");
}

// Bytes() holds exactly Size bytes, with no spare capacity, both after growing to 5 and after
// truncating to 2.
TEST(BytesStream, BytesAreExactlyTheContent) {
  TBytesStream b(TBytes{1, 2, 3});
  EXPECT_EQ(b.Size(), 3);
  EXPECT_EQ(b.Position(), 0);
  b.Seek(0, soEnd);
  uint8_t more[] = {4, 5};
  b.WriteBuffer(more, 2);
  EXPECT_EQ(b.Bytes(), (TBytes{1, 2, 3, 4, 5}));
  b.SetSize(2);
  EXPECT_EQ(b.Bytes(), (TBytes{1, 2}));
}

// Sizes and counts are in bytes: the accented letter takes two UTF-8 bytes, so the size is 6 and
// ReadString(3) ends right after it.
TEST(StringStream, TextInAndOut) {
  TStringStream s("h\xC3\xA9llo");
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.ReadString(3), "h\xC3\xA9");
  EXPECT_EQ(s.ReadString(100), "llo");
  EXPECT_EQ(s.ReadString(1), "");
  s.WriteString(" world");
  EXPECT_EQ(s.DataString(), "h\xC3\xA9llo world");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadRest(), "h\xC3\xA9llo world");
}

// In order: create and write, where SetSize clamps the position to 4; reopen read-write and
// overwrite the last byte; open read-only, where writes raise EWriteError; and a final fmCreate
// that truncates the existing file.
TEST_F(StreamFiles, FileStreamModes) {
  std::string fn = Path("data.bin");
  {
    TFileStream f(fn, fmCreate);
    f.WriteBuffer("abcdef", 6);
    EXPECT_EQ(f.Size(), 6);
    EXPECT_EQ(f.Position(), 6);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
  }
  {
    TFileStream f(fn, fmOpenReadWrite);
    f.Seek(-1, soEnd);
    f.WriteBuffer("D", 1);
    f.SetPosition(0);
    EXPECT_EQ(Read(f, 100), "abcD");
  }
  {
    TFileStream f(fn, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.FileName(), fn);
    EXPECT_EQ(f.Size(), 4);
    f.SetPosition(2);
    EXPECT_EQ(Read(f, 100), "cD");
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream f(fn, fmCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
  }
}

// Error messages quote the path and append the system's cause text. A directory path fails both to
// open and to create.
TEST_F(StreamFiles, FileStreamErrorsNameTheFileAndTheCause) {
  std::string missing = Path("missing.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL() << "no EFOpenError";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  std::string bad = Path("no/such/dir/x.txt");
  try {
    TFileStream f(bad, fmCreate);
    FAIL() << "no EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + bad + "\". No such file or directory");
  }
  EXPECT_THROW(TFileStream(dir, fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir, fmCreate), EFCreateError);
}

TEST_F(StreamFiles, MemoryStreamFiles) {
  std::string fn = Path("m.bin");
  TMemoryStream m;
  // The explicit length 3 keeps the leading NUL byte, which a C-string length would stop at.
  m.WriteBuffer("\x00\x01\x02", 3);
  m.SaveToFile(fn);
  TMemoryStream back;
  back.LoadFromFile(fn);
  EXPECT_EQ(back.Size(), 3);
  EXPECT_EQ(back.Memory()[2], 2);
}

// The Size property read through RTTI gives the same int64 that Size() returns for the 3-byte
// string.
TEST(StreamRtti, ClassesAndProperties) {
  EXPECT_EQ(TFileStream::StaticClass()->QualifiedName(), "System.Classes.TFileStream");
  EXPECT_TRUE(TStringStream::StaticClass()->InheritsFrom(TMemoryStream::StaticClass()));
  TStringStream s("abc");
  TRttiProperty size = TStringStream::StaticClass()->FindProperty("Size");
  ASSERT_TRUE(size);
  EXPECT_EQ(size.GetValue(&s).AsType<int64_t>(), 3);
}
