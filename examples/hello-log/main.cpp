// hello-log: logs through the logger of its own class and through the log
// facade. Watch it with `ktool viewer` (or wisp-viewer) in another shell.
#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.h"
#include "rtl/rttibuilder.h"
#include "rtl/thread.h"
#include "units/k.units.h"

class THello : public rtl::TObject {
  RTL_CLASS(THello, rtl::TObject)
  k::tLogTest& wisp() const { return k::ClassLogger(this); }
  void Greet(const std::string& who) { wisp().Send("greeting", who, k::kWarn); }
};
RTL_REGISTER(THello, "hello") {}

int main() {
  rtl::TUnitStartup startup(k::LoggingUnits());  // the logging units, in order
  THello().Greet("world");                       // the logger of class THello
  k::KCloudLog::Send("hello from the facade", k::TkLogLevel::Warning);
  // Records leave on the client's thread: let it hand them to the broker.
  if (k::TkCloudLogger* client = k::KCloudLog::FLogger.load())
    rtl::WaitServing([&] { return client->QueuedCount() == 0 && client->PeerReached(); }, 3000);
  rtl::WaitServing([] { return false; }, 200);
}
