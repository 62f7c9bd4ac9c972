#include "broker/brokermessage.h"

#include "broker/murmurhash2a.h"

namespace broker {

void TBrokerMessage::PushFront(std::string frame) {
  if (fHead > 0) {
    fFrames[--fHead] = std::move(frame);
    return;
  }
  // The framing puts three frames in front of a record: make room for them
  // and the checksum at once.
  if (fFrames.size() == fFrames.capacity()) fFrames.reserve(fFrames.size() + 4);
  fFrames.insert(fFrames.begin(), std::move(frame));
}

void TBrokerMessage::Recycle() {
  std::string* largest = nullptr;
  for (auto& f : fFrames)
    if (!largest || f.capacity() > largest->capacity()) largest = &f;
  // A buffer grown for a big snapshot is not worth keeping for the next record.
  constexpr size_t kMaxKept = 4 * 1024;
  if (largest && largest->capacity() > fSpare.capacity() && largest->capacity() <= kMaxKept)
    fSpare = std::move(*largest);
  if (fSpare.capacity() > kMaxKept) std::string().swap(fSpare);
  fSpare.clear();
  fFrames.clear();
  fHead = 0;
}

std::string TBrokerMessage::PopString() {
  if (FrameCount() == 0) return {};
  return std::move(fFrames[fHead++]);
}

uint32_t TBrokerMessage::Checksum() const {
  TMurmurHash2A h;
  for (const auto& f : Frames()) h.Add(f);
  return h.End();
}

void TBrokerMessage::AppendChecksum() {
  uint32_t c = Checksum();
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  fFrames.push_back(std::move(f));
}

bool TBrokerMessage::CheckAndStripChecksum() {
  if (FrameCount() == 0 || fFrames.back().size() != 4) return false;
  const std::string& last = fFrames.back();
  uint32_t got = 0;
  for (int i = 0; i < 4; ++i) got |= uint32_t(static_cast<uint8_t>(last[i])) << (8 * i);
  TMurmurHash2A h;
  for (size_t i = fHead; i + 1 < fFrames.size(); ++i) h.Add(fFrames[i]);
  if (h.End() != got) return false;
  fFrames.pop_back();
  return true;
}

}  // namespace broker
