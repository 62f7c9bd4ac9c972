// A multi-part broker message: an ordered list of frames. Records are pushed
// as encoded frames and popped from the front; the framing adds the delimiter,
// the command byte and the service in front and the checksum at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "broker/protobuf.h"

namespace broker {

// Broker command codes of the second frame.
enum class TBrokerCommand : uint8_t { Ready = 1, Heartbeat = 2, Disconnect = 3, WorkerMessage = 4, ClientMessage = 5 };

class TBrokerMessage {
 public:
  TBrokerMessage() = default;

  void Push(std::string frame) { fFrames.push_back(std::move(frame)); }
  void PushFront(std::string frame) { fFrames.push_front(std::move(frame)); }
  // A record with Encode(TPbWriter&) const, as one frame.
  template <class R>
  void PushRecord(const R& record) {
    TPbWriter w;
    record.Encode(w);
    Push(w.Take());
  }

  // The first frame as a string; empty when no frame is left.
  std::string PopString();
  // Pops the first frame into a record with Decode(std::string_view); false
  // when no frame was left. A frame that does not decode raises EProtocolBuffer.
  template <class R>
  bool PopRecord(R& record) {
    if (fFrames.empty()) return false;
    std::string f = std::move(fFrames.front());
    fFrames.pop_front();
    record.Decode(f);
    return true;
  }

  size_t FrameCount() const { return fFrames.size(); }
  const std::string& Frame(size_t i) const { return fFrames[i]; }
  const std::deque<std::string>& Frames() const { return fFrames; }
  std::deque<std::string>& Frames() { return fFrames; }

  // MurmurHash2A over all frames, in order, as one byte stream.
  uint32_t Checksum() const;
  // Appends the 4-byte little-endian checksum frame.
  void AppendChecksum();
  // Checks and removes the checksum frame; false when the last frame is not
  // 4 bytes or does not match (the message is then left as it was).
  bool CheckAndStripChecksum();

 private:
  std::deque<std::string> fFrames;
};

}  // namespace broker
