// A multi-part broker message: an ordered list of frames. Records are pushed
// as encoded frames and popped from the front; the framing adds the delimiter,
// the command byte and the service in front and the checksum at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "broker/protobuf.h"

namespace broker {

// Broker command codes of the second frame.
enum class TBrokerCommand : uint8_t {
  Ready = 1,
  Heartbeat = 2,
  Disconnect = 3,
  WorkerMessage = 4,
  ClientMessage = 5
};

class TBrokerMessage {
 public:
  TBrokerMessage() = default;

  // Empties the message for use again, keeping the buffer of its largest
  // frame for TakeBuffer.
  void Recycle();
  // An empty string with the capacity a recycled message kept (or none).
  std::string TakeBuffer() {
    std::string b;
    b.swap(fSpare);
    return b;
  }

  // Room for n frames in all (a record is framed into five).
  void Reserve(size_t n) { fFrames.reserve(fHead + n); }
  void Push(std::string frame) { fFrames.push_back(std::move(frame)); }
  void PushFront(std::string frame);
  // A record with Encode(TPbWriter&) const, as one frame.
  template <class R>
  void PushRecord(const R& record) {
    TPbWriter w(TakeBuffer());
    record.Encode(w);
    Push(w.Take());
  }

  // The first frame as a string; empty when no frame is left.
  std::string PopString();
  // Pops the first frame into a record with Decode(std::string_view); false
  // when no frame was left. A frame that does not decode raises EProtocolBuffer.
  template <class R>
  bool PopRecord(R& record) {
    if (FrameCount() == 0) return false;
    std::string f = std::move(fFrames[fHead++]);
    record.Decode(f);
    return true;
  }

  size_t FrameCount() const { return fFrames.size() - fHead; }
  const std::string& Frame(size_t i) const { return fFrames[fHead + i]; }
  std::span<const std::string> Frames() const { return {fFrames.data() + fHead, FrameCount()}; }

  // MurmurHash2A over all frames, in order, as one byte stream.
  uint32_t Checksum() const;
  // Appends the 4-byte little-endian checksum frame.
  void AppendChecksum();
  // Checks and removes the checksum frame; false when the last frame is not
  // 4 bytes or does not match (the message is then left as it was).
  bool CheckAndStripChecksum();

 private:
  // Frames before fHead have been popped; pushing in front reuses their slots.
  std::vector<std::string> fFrames;
  size_t fHead = 0;
  std::string fSpare;
};

}  // namespace broker
