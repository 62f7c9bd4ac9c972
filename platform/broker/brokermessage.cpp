#include "broker/brokermessage.h"

#include "broker/murmurhash2a.h"

namespace broker {

std::string TBrokerMessage::PopString() {
  if (fFrames.empty()) return {};
  std::string f = std::move(fFrames.front());
  fFrames.pop_front();
  return f;
}

uint32_t TBrokerMessage::Checksum() const {
  TMurmurHash2A h;
  for (const auto& f : fFrames) h.Add(f);
  return h.End();
}

void TBrokerMessage::AppendChecksum() {
  uint32_t c = Checksum();
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  fFrames.push_back(std::move(f));
}

bool TBrokerMessage::CheckAndStripChecksum() {
  if (fFrames.empty() || fFrames.back().size() != 4) return false;
  const std::string& last = fFrames.back();
  uint32_t got = 0;
  for (int i = 0; i < 4; ++i) got |= uint32_t(static_cast<uint8_t>(last[i])) << (8 * i);
  TMurmurHash2A h;
  for (size_t i = 0; i + 1 < fFrames.size(); ++i) h.Add(fFrames[i]);
  if (h.End() != got) return false;
  fFrames.pop_back();
  return true;
}

}  // namespace broker
