// Streams: TStream (read, write, seek), memory streams that grow
// geometrically (TMemoryStream, TBytesStream, TStringStream) and file streams
// over POSIX descriptors (THandleStream, TFileStream).
//
// Positions and counts are 64-bit. Seeking past the end is allowed; a write
// there fills the gap with zero bytes. A seek to a negative position raises
// EStreamError and leaves the position unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/typeinfo.h"
#include "rtl/types.h"

namespace rtl {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };
RTL_ENUM(TSeekOrigin, "System.Classes", soBeginning, soCurrent, soEnd)

inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SSeekError = "Invalid stream position";

class TStream : public TObject {
  RTL_CLASS(TStream, TObject)
  // Return the number of bytes actually moved (0 at the end of the stream).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Read(TBytes& Buffer, int64_t Offset, int64_t Count);
  int64_t Write(const TBytes& Buffer, int64_t Offset, int64_t Count);

  virtual int64_t Position() const;
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size() const;
  virtual void SetSize(int64_t NewSize);

  // Exactly Count bytes or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  void WriteBuffer(std::string_view Bytes) {
    WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  }

  // Copies Count bytes from Source's position; Count <= 0 copies all of
  // Source from its beginning. Returns the number of bytes copied.
  int64_t CopyFrom(TStream* Source, int64_t Count = 0);

  // The bytes from the position to the end, as one string.
  std::string ReadRest();
};

// An object that saves its state to a stream in its own format and loads it
// back from there (a bitmap as PNG, for example). Code that knows only the
// object finds it with dynamic_cast.
class IStreamPersist {
 public:
  virtual ~IStreamPersist() = default;
  // From the stream's position; an empty remainder empties the object.
  virtual void LoadFromStream(TStream* AStream) = 0;
  // At the stream's position; nothing for an empty object.
  virtual void SaveToStream(TStream* AStream) const = 0;
};

// In-memory stream. Memory() stays valid until the next write or size change.
class TMemoryStream : public TStream {
  RTL_CLASS(TMemoryStream, TStream)
  TMemoryStream() = default;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;

  int64_t Position() const override { return fPosition; }
  int64_t Size() const override { return static_cast<int64_t>(fData.size()); }
  // New bytes are zero; a shrink moves the position back to the new end.
  void SetSize(int64_t NewSize) override;
  int64_t Capacity() const { return static_cast<int64_t>(fData.capacity()); }
  void SetCapacity(int64_t NewCapacity);

  uint8_t* Memory() { return fData.data(); }
  const uint8_t* Memory() const { return fData.data(); }
  // Frees the memory; size and position 0.
  void Clear();

  // Replace the content with all of Stream (read from its beginning) or the
  // file; the position is 0 afterwards.
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const std::string& FileName);
  // Write the whole content, whatever the position.
  void SaveToStream(TStream* Stream) const;
  void SaveToFile(const std::string& FileName) const;

 protected:
  explicit TMemoryStream(TBytes data) : fData(std::move(data)) {}
  // Exactly Size() bytes long.
  TBytes fData;
  int64_t fPosition = 0;
};

// A memory stream over a byte array; Bytes() is exactly Size() long.
class TBytesStream : public TMemoryStream {
  RTL_CLASS(TBytesStream, TMemoryStream)
  TBytesStream() = default;
  explicit TBytesStream(TBytes ABytes) : TMemoryStream(std::move(ABytes)) {}
  const TBytes& Bytes() const { return fData; }
};

// A memory stream holding UTF-8 text.
class TStringStream : public TBytesStream {
  RTL_CLASS(TStringStream, TBytesStream)
  TStringStream() = default;
  explicit TStringStream(std::string_view AString)
      : TBytesStream(TBytes(AString.begin(), AString.end())) {}
  // The whole content as text.
  std::string DataString() const { return std::string(fData.begin(), fData.end()); }
  // Up to Count bytes from the position.
  std::string ReadString(int64_t Count);
  void WriteString(std::string_view AString) { WriteBuffer(AString); }
};

// A stream over a POSIX file descriptor, which it does not close.
class THandleStream : public TStream {
  RTL_CLASS(THandleStream, TStream)
  explicit THandleStream(int AHandle = -1) : fHandle(AHandle) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;
  int64_t Size() const override;
  void SetSize(int64_t NewSize) override;

  int Handle() const { return fHandle; }

 protected:
  int fHandle;
};

// File open modes; a share mode may be or-ed in (accepted, not enforced).
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
// Creates the file or truncates it, opened for reading and writing.
inline constexpr uint16_t fmCreate = 0xFF00;

// A file opened by name; closed with the stream. Opening a folder fails.
class TFileStream : public THandleStream {
  RTL_CLASS(TFileStream, THandleStream)
  // EFCreateError / EFOpenError with the file name and the OS message.
  TFileStream(const std::string& AFileName, uint16_t Mode);
  ~TFileStream() override;
  const std::string& FileName() const { return fFileName; }

 private:
  std::string fFileName;
};

}  // namespace rtl
