// Test peer for the viewer: sends one record of data format 3 (object) whose
// payload inflates to SIZE bytes, then one plain record "after", and exits 0
// when both were sent. Usage: send_bomb ENDPOINT SIZE
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloudlog/k.CloudLogging.h"
#include "rtl/thread.h"
#include "units/k.units.h"

namespace {
// zlib stream of size zero bytes, made in pieces so that memory stays small.
std::string Bomb(unsigned long long size) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  static const char zeros[1 << 16] = {};
  std::string out;
  char buf[1 << 16];
  int flush = Z_NO_FLUSH;
  do {
    unsigned long long n = size < sizeof zeros ? size : sizeof zeros;
    size -= n;
    if (size == 0) flush = Z_FINISH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: send_bomb ENDPOINT SIZE\n");
    return 2;
  }
  rtl::TUnitStartup startup(k::LoggingUnits());
  std::string data = Bomb(std::strtoull(argv[2], nullptr, 10));
  k::TkCloudLogger client;
  client.SetBroker(argv[1]);
  client.Send("Bomb", "bomb", 3, k::KLOG_FORMAT_OBJECT, k::AsBytes(data), "", {});
  client.Send("Bomb", "after", 3, k::KLOG_FORMAT_NONE, {}, "", {});
  // A loaded machine (or a sanitizer build) may take long to inflate 200 MB in
  // the viewer: the bound is generous.
  return client.Close(30000) == 0 ? 0 : 1;
}
