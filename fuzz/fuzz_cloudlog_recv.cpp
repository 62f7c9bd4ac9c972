// Received-message handling of the client: the input is split into frames
// (each preceded by a one-byte length); a valid checksum is appended when the
// first byte is odd, so that the handlers behind the checksum are reached.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cloudlog/k.CloudLogging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static k::TkCloudLogger* client = [] {
    k::TkCloudLogger::SetLiveWatchesTimeoutMs(0);
    return new k::TkCloudLogger();  // never connected: replies only queue
  }();
  if (size == 0) return 0;
  bool sign = data[0] & 1;
  broker::TBrokerMessage msg;
  size_t i = 1;
  while (i < size) {
    size_t n = data[i++];
    if (n > size - i) n = size - i;
    msg.Push(std::string(reinterpret_cast<const char*>(data + i), n));
    i += n;
  }
  if (sign) msg.AppendChecksum();
  client->HandleReceived(msg);
  if (client->QueuedCount() > 1000) {
    delete client;  // drops the queued replies
    client = new k::TkCloudLogger();
  }
  return 0;
}
