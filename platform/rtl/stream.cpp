/*
 * Implements the stream classes. TStream builds bounds-checked, exact-count, copying and
 * read-to-end helpers on the three virtual primitives Read, Write and Seek. Memory streams keep
 * their bytes in a vector with their own position. Handle streams pass calls to POSIX read, write,
 * lseek, fstat and ftruncate, and TFileStream opens that descriptor from a name and mode and
 * closes it on destruction. Each class registers its properties with the RTTI builder.
 */
#include "rtl/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace rtl {

namespace {
std::string OsMessage(int err) { return std::system_category().message(err); }

// Fills the first %s with the file name and the second with the OS message for err, keeping the
// text around them.
std::string FileError(const char* pattern, const std::string& fileName, int err) {
  std::string msg;
  std::string_view p(pattern);
  size_t first = p.find("%s");
  size_t second = p.find("%s", first + 2);
  msg.append(p.substr(0, first));
  msg.append(fileName);
  msg.append(p.substr(first + 2, second - first - 2));
  msg.append(OsMessage(err));
  msg.append(p.substr(second + 2));
  return msg;
}

// Position after a seek, or EStreamError when it would be negative.
int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
  // A seek is relative to 0, the current position or the size. The checks run before any addition,
  // so neither a negative result nor an overflow past INT64_MAX is computed. For example, offset
  // -5 from soCurrent at position 3 throws, and because callers assign the position only after
  // this returns, it stays 3.
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    throw EStreamError(SSeekError);
  return base + offset;
}
}  // namespace

// ---------------------------------------------------------------------------
// TStream

RTL_REGISTER(TStream, "System.Classes") {
  // Position and Size are published as public properties, read and written through the virtual
  // getters and setters.
  b.property("Position", &TStream::Position, &TStream::SetPosition)
      .as_public()
      .property("Size", &TStream::Size, &TStream::SetSize)
      .as_public();
}

int64_t TStream::Read(TBytes& Buffer, int64_t Offset, int64_t Count) {
  // Count is compared with the room left rather than adding Offset and Count, which could
  // overflow. For a 10-byte buffer, Offset 8 with Count 3 raises EReadError, since 3 exceeds 2.
  if (Offset < 0 || Count < 0 || Offset > static_cast<int64_t>(Buffer.size()) ||
      Count > static_cast<int64_t>(Buffer.size()) - Offset)
    throw EReadError(SReadError);
  return Read(Buffer.data() + Offset, Count);
}

int64_t TStream::Write(const TBytes& Buffer, int64_t Offset, int64_t Count) {
  if (Offset < 0 || Count < 0 || Offset > static_cast<int64_t>(Buffer.size()) ||
      Count > static_cast<int64_t>(Buffer.size()) - Offset)
    throw EWriteError(SWriteError);
  return Write(Buffer.data() + Offset, Count);
}

// Seek is not const, so the cast lets a const stream report its position by a zero move from the
// current one.
int64_t TStream::Position() const { return const_cast<TStream*>(this)->Seek(0, soCurrent); }

int64_t TStream::Size() const {
  auto* self = const_cast<TStream*>(this);
  // The position is saved and restored around the seek to the end, so asking for the size does not
  // move the stream.
  int64_t pos = self->Seek(0, soCurrent);
  int64_t size = self->Seek(0, soEnd);
  self->Seek(pos, soBeginning);
  return size;
}

// The base class cannot resize; memory and handle streams override this.
void TStream::SetSize(int64_t) { throw ENotSupportedException("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0) throw EReadError(SReadError);
  auto* p = static_cast<uint8_t*>(Buffer);
  // Read may return fewer bytes than asked, so the loop repeats until Count is done. A return of
  // zero or less means end or failure and raises.
  while (Count > 0) {
    int64_t n = Read(p, Count);
    if (n <= 0) throw EReadError(SReadError);
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0) throw EWriteError(SWriteError);
  const auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    // This is the same exact-count loop as ReadBuffer, raising EWriteError when a write makes no
    // progress.
    int64_t n = Write(p, Count);
    if (n <= 0) throw EWriteError(SWriteError);
    p += n;
    Count -= n;
  }
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  // With Count zero or negative, the source is rewound and its whole size is copied. An empty
  // source then copies nothing and returns 0.
  if (Count <= 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  // One buffer of at most 64 KiB is reused. For example, 150 KiB goes over in pieces of 64, 64 and
  // 22 KiB, each read and written exactly.
  TBytes buf(static_cast<size_t>(std::min(Count, kChunk)));
  int64_t left = Count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    Source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return Count;
}

std::string TStream::ReadRest() {
  std::string out;
  int64_t pos = Position(), size = Size();
  // The reserve is only a hint. The loop reads until Read returns zero or less, so the result does
  // not depend on Size being exact.
  if (size > pos) out.reserve(static_cast<size_t>(size - pos));
  char buf[64 * 1024];
  for (;;) {
    int64_t n = Read(buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Memory streams

RTL_REGISTER(TMemoryStream, "System.Classes") {}
RTL_REGISTER(TBytesStream, "System.Classes") {}
RTL_REGISTER(TStringStream, "System.Classes") {
  b.readonly("DataString", &TStringStream::DataString).as_public();
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t size = Size();
  // A position at or past the end, left by a seek beyond it, reads nothing.
  if (Count <= 0 || fPosition >= size) return 0;
  int64_t n = std::min(Count, size - fPosition);
  std::memcpy(Buffer, fData.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const auto* src = static_cast<const uint8_t*>(Buffer);
  size_t pos = static_cast<size_t>(fPosition);
  size_t n = static_cast<size_t>(Count);
  if (pos > fData.size()) fData.resize(pos);  // the gap reads as zeros
  // The part inside the current data is overwritten and the rest appended. At position 2 of a
  // 4-byte stream, writing 5 bytes copies 2, appends 3 and leaves the position at 7.
  size_t overlap = std::min(n, fData.size() - pos);
  if (overlap > 0) std::memcpy(fData.data() + pos, src, overlap);
  // vector::insert at the end grows geometrically, so byte-wise writes stay linear.
  if (overlap < n) fData.insert(fData.end(), src + overlap, src + n);
  // A memory write stores the whole request, so Count is returned unchanged.
  fPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  fPosition = SeekTarget(Offset, Origin, fPosition, Size());
  return fPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(SSeekError);
  size_t n = static_cast<size_t>(NewSize);
  // Growth reserves at least double the old capacity, so repeated small increases stay amortised
  // linear; resize then zero-fills the new bytes.
  if (n > fData.capacity()) fData.reserve(std::max(n, fData.capacity() * 2));
  fData.resize(n);
  if (fPosition > NewSize) fPosition = NewSize;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  // Capacity only grows here; a smaller value is ignored.
  if (NewCapacity > Capacity()) fData.reserve(static_cast<size_t>(NewCapacity));
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector releases the storage, which clear() would keep.
  TBytes().swap(fData);
  fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  int64_t count = Stream->Size();
  // The bytes are read into a new vector and swapped in only after ReadBuffer succeeds, so a
  // failed read leaves the content and position unchanged.
  TBytes data(static_cast<size_t>(count));
  if (count > 0) Stream->ReadBuffer(data.data(), count);
  fData.swap(data);
  fPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

void TMemoryStream::SaveToStream(TStream* Stream) const {
  // An empty stream writes nothing. Otherwise all Size() bytes go out from the start of the data,
  // not from the position.
  if (!fData.empty()) Stream->WriteBuffer(fData.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  // The lambda saves the whole content into the stream that WriteFileAtomically passes to it.
  WriteFileAtomically(FileName, [this](TStream& s) { SaveToStream(&s); });
}

std::string TStringStream::ReadString(int64_t Count) {
  // n is the number of bytes left after the position, clamped to the range 0 to Count. With 10
  // bytes, position 7 and Count 5, n is 3. A position past the end or a negative Count gives 0.
  int64_t n = std::clamp<int64_t>(Size() - fPosition, 0, std::max<int64_t>(Count, 0));
  // When n is 0 the start is taken at offset 0, because a position past the end would point
  // outside the data.
  std::string s(reinterpret_cast<const char*>(fData.data()) + (n ? fPosition : 0),
                static_cast<size_t>(n));
  fPosition += n;
  return s;
}

// ---------------------------------------------------------------------------
// Handle and file streams

RTL_REGISTER(THandleStream, "System.Classes") {}
RTL_REGISTER(TFileStream, "System.Classes") {
  b.readonly("FileName", &TFileStream::FileName).as_public();
}

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    ssize_t n =
        ::read(fHandle, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    ssize_t n =
        ::write(fHandle, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fHandle, static_cast<off_t>(Offset), whence);
  // The OS message is appended to SSeekError. lseek itself accepts positions past the end of a
  // file.
  if (r < 0) throw EStreamError(std::string(SSeekError) + ". " + OsMessage(errno));
  return r;
}

int64_t THandleStream::Size() const {
  struct stat st;
  // If fstat fails, the size is found by seeking to the end and back.
  if (::fstat(fHandle, &st) != 0) return TStream::Size();
  return st.st_size;
}

void THandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(SSeekError);
  int64_t pos = Position();
  if (::ftruncate(fHandle, static_cast<off_t>(NewSize)) != 0)
    throw EWriteError(std::string(SWriteError) + ". " + OsMessage(errno));
  // After a shrink below the position, the position moves to the new end, as in
  // TMemoryStream::SetSize.
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode) : fFileName(AFileName) {
  // fmCreate fills the whole high byte, so a create request is recognised whatever the low bits
  // hold. It always opens read-write and truncates.
  bool create = (Mode & 0xFF00) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Only the low two bits choose the access, so share bits are ignored and the value 3 falls
    // back to read-only.
    switch (Mode & 0x0003) {
      case fmOpenWrite:
        flags |= O_WRONLY;
        break;
      case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
      default:
        flags |= O_RDONLY;
        break;
    }
  }
  int fd;
  do {
    // The open is retried while a signal interrupts it. Mode 0666 applies only when a file is
    // created and is reduced by the process umask.
    fd = ::open(AFileName.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  // errno is captured at once, before fstat or close can change it.
  int err = errno;
  if (fd >= 0) {
    struct stat st;
    // A folder can be opened read-only on POSIX, so fstat detects it and the open is reported as
    // failing with EISDIR.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      err = EISDIR;
    }
  }
  if (fd < 0) {
    if (create) throw EFCreateError(FileError(SFCreateErrorEx, AFileName, err));
    throw EFOpenError(FileError(SFOpenErrorEx, AFileName, err));
  }
  fHandle = fd;
}

TFileStream::~TFileStream() {
  // The descriptor is closed only if the open succeeded; THandleStream itself never closes it.
  if (fHandle >= 0) ::close(fHandle);
}

}  // namespace rtl
