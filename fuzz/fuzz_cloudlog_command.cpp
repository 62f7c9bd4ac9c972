// Every decoder of viewer input: command, handle array, the records, and the
// bounded inflate of free-text commands.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloudlog/k.CloudLogging.Protocol.h"

template <class R>
static void Try(std::string_view in) {
  try {
    R r;
    r.Decode(in);
    R again;
    again.Decode(k::EncodeRecord(r));  // what decodes re-encodes and decodes
  } catch (const broker::EProtocolBuffer&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Try<k::TkLogCommandProtocol>(in);
  Try<k::TkHandleArray>(in);
  Try<k::TkLogMessageProtocol>(in);
  Try<k::TkLogLiveWatchesProtocol>(in);
  Try<k::TkLogMemoryUsageProtocol>(in);
  try {
    k::ZDecompress(in, 1 << 16);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
