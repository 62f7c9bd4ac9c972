/*
 * Encodes and decodes the cloud logging records in a protobuf-style wire format, provides zlib
 * helpers, and implements the TkCloudLogger broker client. Every Decode first resets the record,
 * then walks the fields with ForEachField, skipping tags it does not declare. TkCloudLogger sends
 * log records through SendPayload and answers broker commands in DoRecv. Live-watch requests go to
 * the main thread through the shared TWatchRequests state, and DoIdle expires the ones that wait
 * too long. The destructor clears that state's owner before closing, so a hand-off still queued
 * finds no client.
 */
#include "cloudlog/k.CloudLogging.Protocol.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <climits>

#include "cloudlog/k.CloudLogging.h"
#include "rtl/datetime.h"
#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace k {

using broker::TPbReader;
using broker::TPbWriter;
using broker::TWireType;
using rtl::TBytes;

// --- records -----------------------------------------------------------------

namespace {
// Walks the fields of a record; fn(tag, wiretype, reader) returns false for a
// tag the record does not declare, which is then skipped.
template <class F>
void ForEachField(std::string_view data, F fn) {
  // Walking stops when Next returns false. Each handled field must consume its own value,
  // otherwise the next key would be read from the middle of it.
  TPbReader r(data);
  uint32_t tag;
  TWireType wt;
  while (r.Next(tag, wt))
    if (!fn(tag, wt, r)) r.Skip(wt);
}
std::string ReadString(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::LengthDelimited);
  return std::string(r.LengthDelimited());
}
TBytes ReadBytes(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::LengthDelimited);
  return AsBytes(r.LengthDelimited());
}
int32_t ReadSInt32(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::Varint);
  return r.SInt32();
}
uint32_t ReadFixed32(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::Fixed32);
  return r.Fixed32();
}
double ReadDouble(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::Fixed64);
  return r.Double();
}
uint64_t ReadUInt64(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::Varint);
  return r.Varint();
}
template <class R>
R ReadRecord(TPbReader& r, TWireType wt) {
  TPbReader::Expect(wt, TWireType::LengthDelimited);
  R rec;
  rec.Decode(r.LengthDelimited());
  return rec;
}
template <class R>
void WriteRecord(TPbWriter& w, uint32_t tag, const R& rec) {
  w.WriteLengthDelimited(tag, EncodeRecord(rec));
}
}  // namespace

size_t TkLogMessageFields::EncodedSize() const {
  using broker::VarintSize;
  // Each key takes one byte because every tag here is at most 15, so (tag << 3) | wiretype fits in
  // seven bits. For example, MessageText "hi" costs 1 + 1 + 2 = 4 bytes, and an empty string still
  // costs 2.
  auto text = [](std::string_view s) { return 1 + VarintSize(s.size()) + s.size(); };
  auto bytes = [&](std::string_view b) { return b.empty() ? 0 : text(b); };
  // Keys of one byte; two fixed 32-bit and two fixed 64-bit values.
  return text(MessageText) + 1 + VarintSize(broker::ZigZag32(Level)) + 2 * (1 + 4) + text(AppName) +
         2 * (1 + 8) + 1 + VarintSize(broker::ZigZag32(DataFormat)) + bytes(Data) + text(LogClass) +
         bytes(MessageData);
}

char* TkLogMessageFields::EncodeTo(char* p) const {
  using broker::PutKey;
  // The bytes written here must add up exactly to EncodedSize, since Encode reserves just that
  // many bytes and EncodeTo fills them. Optional fields are skipped under the same conditions in
  // both functions.
  p = PutKey(p, 1, TWireType::LengthDelimited);
  p = broker::PutLengthDelimited(p, MessageText);
  p = PutKey(p, 2, TWireType::Varint);
  // ZigZag keeps small negative levels short: -1 maps to 1, which takes a single varint byte.
  p = broker::PutVarint(p, broker::ZigZag32(Level));
  p = PutKey(p, 3, TWireType::Fixed32);
  p = broker::PutFixed32(p, ProcessId);
  p = PutKey(p, 4, TWireType::Fixed32);
  p = broker::PutFixed32(p, ThreadId);
  p = PutKey(p, 5, TWireType::LengthDelimited);
  p = broker::PutLengthDelimited(p, AppName);
  p = PutKey(p, 6, TWireType::Fixed64);
  p = broker::PutDouble(p, TimeStamp);
  p = PutKey(p, 7, TWireType::Varint);
  p = broker::PutVarint(p, broker::ZigZag32(DataFormat));
  if (!Data.empty()) {
    p = PutKey(p, 8, TWireType::LengthDelimited);
    p = broker::PutLengthDelimited(p, Data);
  }
  p = PutKey(p, 9, TWireType::LengthDelimited);
  p = broker::PutLengthDelimited(p, LogClass);
  p = PutKey(p, 10, TWireType::Fixed64);
  p = broker::PutDouble(p, ClientID);
  if (!MessageData.empty()) {
    p = PutKey(p, 11, TWireType::LengthDelimited);
    p = broker::PutLengthDelimited(p, MessageData);
  }
  return p;
}

void TkLogMessageFields::Encode(TPbWriter& w) const { EncodeTo(w.Extend(EncodedSize())); }

void TkLogMessageProtocol::Encode(TPbWriter& w) const {
  TkLogMessageFields{MessageText, Level,     ProcessId,          ThreadId,
                     AppName,     TimeStamp, DataFormat,         AsView(Data),
                     LogClass,    ClientID,  AsView(MessageData)}
      .Encode(w);
}

void TkLogMessageProtocol::Decode(std::string_view data) {
  *this = TkLogMessageProtocol();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    switch (tag) {
      case 1:
        MessageText = ReadString(r, wt);
        return true;
      case 2:
        Level = ReadSInt32(r, wt);
        return true;
      case 3:
        ProcessId = ReadFixed32(r, wt);
        return true;
      case 4:
        ThreadId = ReadFixed32(r, wt);
        return true;
      case 5:
        AppName = ReadString(r, wt);
        return true;
      case 6:
        TimeStamp = ReadDouble(r, wt);
        return true;
      case 7:
        DataFormat = ReadSInt32(r, wt);
        return true;
      case 8:
        Data = ReadBytes(r, wt);
        return true;
      case 9:
        LogClass = ReadString(r, wt);
        return true;
      case 10:
        ClientID = ReadDouble(r, wt);
        return true;
      case 11:
        MessageData = ReadBytes(r, wt);
        return true;
      default:
        return false;
    }
  });
}

void TkLogCommandProtocol::Encode(TPbWriter& w) const {
  w.WriteSInt32(1, Command);
  w.WriteBytes(2, AsView(Args));
}

void TkLogCommandProtocol::Decode(std::string_view data) {
  *this = TkLogCommandProtocol();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    switch (tag) {
      case 1:
        Command = ReadSInt32(r, wt);
        return true;
      case 2:
        Args = ReadBytes(r, wt);
        return true;
      default:
        return false;
    }
  });
}

void TkHandleArray::Encode(TPbWriter& w) const { w.WritePackedUInt64(1, Handles); }

void TkHandleArray::Decode(std::string_view data) {
  *this = TkHandleArray();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    if (tag != 1) return false;
    TPbReader::Expect(wt, TWireType::LengthDelimited);
    auto v = r.PackedUInt64();
    // Appending lets a packed list split across several tag-1 fields decode as one list.
    Handles.insert(Handles.end(), v.begin(), v.end());
    return true;
  });
}

void TkLiveWatch::Encode(TPbWriter& w) const {
  w.WriteString(1, Name);
  w.WriteString(2, Value);
  // The value is widened through int64, so a negative alignment is sign-extended. On decode it is
  // truncated back to int32: -1 travels as 2^64 - 1 and comes back as -1.
  w.WriteUInt64(3, static_cast<uint64_t>(static_cast<int64_t>(ValueAlign)));
}

void TkLiveWatch::Decode(std::string_view data) {
  *this = TkLiveWatch();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    switch (tag) {
      case 1:
        Name = ReadString(r, wt);
        return true;
      case 2:
        Value = ReadString(r, wt);
        return true;
      case 3:
        ValueAlign = static_cast<TkWatchAlign>(static_cast<int32_t>(ReadUInt64(r, wt)));
        return true;
      default:
        return false;
    }
  });
}

void TkLogLiveWatchesProtocol::Encode(TPbWriter& w) const {
  for (const auto& x : Watches) WriteRecord(w, 1, x);
}

void TkLogLiveWatchesProtocol::Decode(std::string_view data) {
  *this = TkLogLiveWatchesProtocol();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    if (tag != 1) return false;
    Watches.push_back(ReadRecord<TkLiveWatch>(r, wt));
    return true;
  });
}

void TkLogMemoryUsageProtocol::TInstance::Encode(TPbWriter& w) const { w.WriteString(1, Caption); }

void TkLogMemoryUsageProtocol::TInstance::Decode(std::string_view data) {
  *this = TInstance();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    if (tag != 1) return false;
    Caption = ReadString(r, wt);
    return true;
  });
}

void TkLogMemoryUsageProtocol::TEntry::Encode(TPbWriter& w) const {
  w.WriteString(1, ClassName);
  w.WriteUInt64(2, ClassHandle);
  w.WriteSInt32(3, InstanceCount);
  for (const auto& i : Instances) WriteRecord(w, 4, i);
}

void TkLogMemoryUsageProtocol::TEntry::Decode(std::string_view data) {
  *this = TEntry();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    switch (tag) {
      case 1:
        ClassName = ReadString(r, wt);
        return true;
      case 2:
        ClassHandle = ReadUInt64(r, wt);
        return true;
      case 3:
        InstanceCount = ReadSInt32(r, wt);
        return true;
      case 4:
        Instances.push_back(ReadRecord<TInstance>(r, wt));
        return true;
      default:
        return false;
    }
  });
}

void TkLogMemoryUsageProtocol::Encode(TPbWriter& w) const {
  for (const auto& e : Entries) WriteRecord(w, 1, e);
  w.WriteSInt64(2, AllocatedBytes);
}

void TkLogMemoryUsageProtocol::Decode(std::string_view data) {
  *this = TkLogMemoryUsageProtocol();
  ForEachField(data, [this](uint32_t tag, TWireType wt, TPbReader& r) {
    switch (tag) {
      case 1:
        Entries.push_back(ReadRecord<TEntry>(r, wt));
        return true;
      case 2:
        TPbReader::Expect(wt, TWireType::Varint);
        AllocatedBytes = r.SInt64();
        return true;
      default:
        return false;
    }
  });
}

// --- zlib ----------------------------------------------------------------------

std::string ZCompress(std::string_view data) {
  // compressBound gives the worst-case size. compress2 then overwrites bound with the actual
  // length, which the resize keeps.
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::string out(bound, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                     reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                     Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw rtl::EWriteError("zlib compression failed");
  out.resize(bound);
  return out;
}

namespace {

// Inflates data in chunks of a fixed buffer, handing each to AChunk(bytes,
// count); AChunk returns false to stop early. Raises rtl::EReadError on corrupt
// or truncated data.
template <class TChunk>
void ZInflateChunks(std::string_view data, TChunk&& AChunk) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw rtl::EReadError("zlib initialisation failed");
  // The guard calls inflateEnd on every exit from this function, whether by return, normal end or
  // exception.
  struct TEnd {
    z_stream& z;
    ~TEnd() { inflateEnd(&z); }
  } end{z};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char buf[16384];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) throw rtl::EReadError("Corrupt zlib data");
    const size_t n = sizeof buf - z.avail_out;
    // The chunk is handed over before the truncation check, so AChunk may receive a zero-length
    // chunk.
    if (!AChunk(buf, n, rc == Z_STREAM_END)) return;
    // If the stream has not ended, no output was produced and no input remains, another pass
    // cannot make progress. Throwing here ends the loop.
    if (rc != Z_STREAM_END && n == 0 && z.avail_in == 0)
      throw rtl::EReadError("Truncated zlib data");
  } while (rc != Z_STREAM_END);
}

}  // namespace

std::string ZDecompress(std::string_view data, size_t maxOut) {
  std::string out;
  ZInflateChunks(data, [&](const char* bytes, size_t n, bool) {
    // The limit is checked before appending, so out never grows past maxOut. With maxOut = 20000,
    // the second 16384-byte chunk would reach 32768 and throws.
    if (out.size() + n > maxOut) throw rtl::EReadError("Inflated data too large");
    out.append(bytes, n);
    return true;
  });
  return out;
}

TInflatedPrefix ZInflatePrefix(std::string_view data, size_t maxOut, uint64_t countLimit) {
  TInflatedPrefix out;
  ZInflateChunks(data, [&](const char* bytes, size_t n, bool ended) {
    // Head keeps only the first maxOut bytes, while Total counts all output. With maxOut = 100 and
    // countLimit = 20000, the first 16384-byte chunk leaves Head at 100 bytes and Total at 16384.
    // The second chunk pushes Total to 32768, so Total is clamped to 20000, Counted becomes false
    // and inflation stops.
    if (out.Head.size() < maxOut) out.Head.append(bytes, std::min(n, maxOut - out.Head.size()));
    out.Total += n;
    // A stream that ends on the same chunk that reaches the limit is still counted in full, and
    // Counted keeps its initial value.
    if (out.Total >= countLimit && !ended) {
      out.Total = countLimit;
      out.Counted = false;
      return false;
    }
    return true;
  });
  return out;
}

int64_t WorkingSetSize() {
  // The second field of statm is the resident size in pages. Any failure to open, parse or query
  // the page size yields 0.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long size = 0, resident = 0;
  int n = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * page : 0;
}

// --- TkGetInstancesMessage -----------------------------------------------------

RTL_REGISTER(TkGetInstancesMessage, "k.CloudLogging.Protocol") {}

TkGetInstancesMessage::TkGetInstancesMessage(const std::vector<uint64_t>& AHandles)
    : FHandles(AHandles) {
  // Handles come from outside: never turn an unknown number into a pointer.
  std::vector<rtl::TClass> known = rtl::RegisteredClasses();
  // Each handle is matched against the registered class pointers. A handle matching none is
  // dropped from FClasses, but FHandles keeps every handle. A repeated handle adds its class
  // again.
  for (uint64_t h : AHandles)
    for (rtl::TClass c : known)
      if (reinterpret_cast<uint64_t>(c) == h) {
        FClasses.push_back(c);
        break;
      }
}

// --- TkCloudLogger ---------------------------------------------------------------

RTL_REGISTER(TkCloudLogger, "k.CloudLogging.Protocol") {
  b.field("FBroker", &TkCloudLogger::FBroker)
      .field("FAppName", &TkCloudLogger::FAppName)
      .field("FProcessId", &TkCloudLogger::FProcessId)
      .field("fClientID", &TkCloudLogger::fClientID);
}

namespace {
// Shared by every logger in the process and read without locking, so SetLiveWatchesTimeoutMs
// affects requests made afterwards on any thread.
std::atomic<int> gLiveWatchesTimeout{1000};

// Creation time plus process id; strictly increasing within the process so
// that two clients made within one clock tick still differ.
double NextClientID(uint32_t pid) {
  static std::mutex m;
  static double last = 0;
  std::lock_guard<std::mutex> g(m);
  // When two calls see the same clock value and process id, the second becomes the next double
  // above the first. The static state is guarded by the mutex, so this holds across threads.
  double id = static_cast<double>(rtl::Now()) + static_cast<double>(pid);
  if (id <= last) id = std::nextafter(last, INFINITY);
  last = id;
  return id;
}

}  // namespace

int TkCloudLogger::LiveWatchesTimeoutMs() { return gLiveWatchesTimeout.load(); }
void TkCloudLogger::SetLiveWatchesTimeoutMs(int ms) { gLiveWatchesTimeout.store(ms); }

// Live-watch requests waiting for the main thread. Shared with the hand-off,
// which may still be queued when the client goes away.
struct TkCloudLogger::TWatchRequests {
  struct TAsker {
    std::string service;
    std::chrono::steady_clock::time_point deadline;
  };
  // Guards all the fields below; both the protocol thread and the main thread read and change
  // them.
  std::mutex m;
  TkCloudLogger* owner = nullptr;  // none once the client is being freed
  std::vector<TAsker> askers;
  bool inFlight = false;  // a hand-off is queued or running
  // Raised each time a hand-off is queued or withdrawn. A hand-off clears inFlight only while the
  // generation still equals the one it was queued with, so a stale hand-off cannot clear the flag
  // of a newer one.
  uint64_t generation = 0;
};

TkCloudLogger::TkCloudLogger()
    : broker::TBrokerClientProtocol(false, false),
      FWatchRequests(std::make_shared<TWatchRequests>()) {
  // The owner and fClientID are set before Start, so anything the protocol thread does after
  // starting sees a complete client.
  FWatchRequests->owner = this;
  FAppName = rtl::ChangeFileExt(rtl::ExtractFileName(rtl::GetExecutablePath()), "");
  FProcessId = static_cast<uint32_t>(::getpid());
  fClientID = NextClientID(FProcessId);
  Start();
}

TkCloudLogger::~TkCloudLogger() {
  {
    // Clearing the owner first makes any hand-off that runs later return without touching this
    // object. Close and the removal of queued events follow.
    std::lock_guard<std::mutex> g(FWatchRequests->m);
    FWatchRequests->owner = nullptr;
  }
  Close(CloseFlushMs());
  rtl::TThread::RemoveQueuedEvents(this);
}

tkCommandInEvent TkCloudLogger::onQd7Cmd() const {
  // Returns a copy under the lock, so callers can invoke the handler without holding it while
  // another thread replaces it.
  std::lock_guard<std::mutex> g(FHandlerLock);
  return FonQd7Cmd;
}

void TkCloudLogger::SetonQd7Cmd(const tkCommandInEvent& Value) {
  std::lock_guard<std::mutex> g(FHandlerLock);
  FonQd7Cmd = Value;
}

void TkCloudLogger::SetBroker(const std::string& Value) {
  // Setting the same broker again neither counts a change nor reconnects.
  if (Value == FBroker) return;
  FBroker = Value;
  ++FBrokerChanges;
  Connect(FBroker, "", broker::TBrokerSocketType::Dealer);
}

std::string DroppedNotice(uint64_t ADropped) {
  return std::to_string(ADropped) + " log records dropped: the send queue was full";
}

void TkCloudLogger::DoDropped(uint64_t ADropped) {
  // An empty service sends the notice to the thread's own service through Send's fallback.
  Send("", DroppedNotice(ADropped), static_cast<int32_t>(TkLogLevel::Warning), KLOG_FORMAT_NONE, {},
       kDroppedNoticeClass, {});
}

bool TkCloudLogger::Send(const std::string& AService, const std::string& AMsg, int32_t ALevel,
                         int32_t ADataFormat, const TBytes& AData, const std::string& ALogClass,
                         const TBytes& AMessageData) {
  TkLogMessageFields rec;
  rec.MessageText = AMsg;
  rec.Level = ALevel;
  rec.ProcessId = FProcessId;
  rec.ThreadId = rtl::TThread::CurrentThreadId();
  rec.AppName = FAppName;
  rec.TimeStamp = rtl::Now();
  rec.DataFormat = ADataFormat;
  // Data and MessageData are views into the caller's buffers. They stay valid only for the
  // duration of this call, and the record is encoded before it returns.
  rec.Data = AsView(AData);
  rec.LogClass = ALogClass;
  rec.ClientID = fClientID;
  rec.MessageData = AsView(AMessageData);
  // Encoded straight into the queue, under its lock.
  auto write = [](char* out, const void* r) {
    static_cast<const TkLogMessageFields*>(r)->EncodeTo(out);
  };
  // The result is SendPayload's, and the write callback encodes directly into a buffer of
  // EncodedSize bytes.
  return SendPayload(
      AService.empty() ? std::string_view(KCloudLog::ThreadService()) : std::string_view(AService),
      rec.EncodedSize(), write, &rec);
}

rtl::TBytes TkCloudLogger::GetLiveWatches() {
  TkLiveWatchesMessage msg;
  // If the main thread does not serve the request within the timeout, the reply is still sent,
  // with an empty watch list.
  bool served = rtl::TThread::TrySynchronize(
      this, [&] { rtl::TMessageManager::DefaultManager()->SendMessage(this, &msg, false); },
      LiveWatchesTimeoutMs());
  TkLogLiveWatchesProtocol p;
  if (served) p.Watches = msg.GetWatches();
  return AsBytes(EncodeRecord(p));
}

// On the protocol thread: the first request hands the collection to the main
// thread; requests arriving before it is served join it and share its answer.
void TkCloudLogger::AskLiveWatches(const std::string& AService) {
  std::shared_ptr<TWatchRequests> st = FWatchRequests;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> g(st->m);
    // The deadline is clamped at now, so a negative timeout makes the request expire at the next
    // DoIdle.
    st->askers.push_back(
        {AService, std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(std::max(0, LiveWatchesTimeoutMs()))});
    // Only the request that finds no hand-off pending queues one; later requests just wait in
    // askers for the same answer.
    if (st->inFlight) return;
    st->inFlight = true;
    generation = ++st->generation;
  }
  // The lambda holds the shared state rather than the client, so it can still run safely after the
  // client has been freed.
  rtl::TThread::Queue(this, [st, generation] {
    TkCloudLogger* owner;
    {
      std::lock_guard<std::mutex> g(st->m);
      owner = st->owner;
      if (!owner || st->askers.empty()) {
        if (st->generation == generation) st->inFlight = false;
        return;
      }
    }
    // The watches are collected outside the lock, so requests arriving meanwhile can still join
    // askers and receive this reply.
    TkLiveWatchesMessage msg;
    rtl::TMessageManager::DefaultManager()->SendMessage(owner, &msg, false);
    TkLogLiveWatchesProtocol p;
    p.Watches = msg.GetWatches();
    const TBytes reply = AsBytes(EncodeRecord(p));
    std::lock_guard<std::mutex> g(st->m);
    if (st->generation == generation) st->inFlight = false;
    if (!st->owner) return;
    // Every waiting asker gets the same encoded reply, and the list is emptied under the same
    // lock.
    for (const auto& a : st->askers)
      st->owner->Send(a.service, "", static_cast<int32_t>(TkLogLevel::Error),
                      KLOG_FORMAT_LIVE_WATCHES, reply, "", {});
    st->askers.clear();
  });
}

// Requests past their bound are answered without watches; when none is left
// waiting, the hand-off is withdrawn, so it never runs later.
void TkCloudLogger::DoIdle() {
  TWatchRequests& st = *FWatchRequests;
  std::vector<std::string> expired;
  {
    std::lock_guard<std::mutex> g(st.m);
    if (st.askers.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    auto keep = st.askers.begin();
    // The loop compacts the list in place: askers whose deadline has passed move their service
    // names to expired, and the rest slide to the front.
    for (auto& a : st.askers)
      if (a.deadline <= now)
        expired.push_back(std::move(a.service));
      else
        *keep++ = std::move(a);
    st.askers.erase(keep, st.askers.end());
    if (st.askers.empty() && st.inFlight) {
      rtl::TThread::RemoveQueuedEvents(this);
      st.inFlight = false;
      // Bumping the generation stops a hand-off that is already running from clearing the inFlight
      // flag of a later request.
      ++st.generation;
    }
  }
  // The empty replies are sent after the lock is released, because Send encodes into the queue
  // under that queue's own lock.
  for (const auto& service : expired)
    Send(service, "", static_cast<int32_t>(TkLogLevel::Error), KLOG_FORMAT_LIVE_WATCHES, {}, "",
         {});
}

rtl::TBytes TkCloudLogger::GetMemoryUsage(const TBytes& AArgs) {
  TkHandleArray handles;
  // With no arguments no handles are decoded, so the message is built from an empty handle list.
  if (!AArgs.empty()) handles.Decode(AsView(AArgs));
  TkGetInstancesMessage msg(handles.Handles);
  rtl::TMessageManager::DefaultManager()->SendMessage(this, &msg, false);
  // The working set is filled in after the message has been handled, so it overwrites any
  // AllocatedBytes set during handling.
  msg.Protocol.AllocatedBytes = WorkingSetSize();
  return AsBytes(EncodeRecord(msg.Protocol));
}

rtl::TBytes TkCloudLogger::QD7CMD(const TBytes& aArgs) {
  // The arguments are zlib data. Inflating more than kMaxInflatedCommand bytes raises EReadError
  // before any handler runs.
  std::string command = ZDecompress(AsView(aArgs), kMaxInflatedCommand);
  std::string answer = "All Good";
  // With no handler set, the reply is the compressed "All Good".
  if (tkCommandInEvent h = onQd7Cmd()) h(this, command, answer);
  return AsBytes(ZCompress(answer));
}

void TkCloudLogger::DoRecv(broker::TBrokerCommand ACommand, broker::TBrokerMessage& AMessage,
                           const std::string* ARoutingFrame) {
  // The first frame names the service to reply to, and the command record follows. If the record
  // cannot be popped, nothing is answered.
  std::string service = AMessage.PopString();
  TkLogCommandProtocol cmd;
  if (!AMessage.PopRecord(cmd)) return;
  TBytes reply;
  switch (cmd.Command) {
    case KLOG_FORMAT_ALIVE:
      reply = AsBytes("AllGood");
      break;
    case KLOG_FORMAT_REQINIT:
      reply = AsBytes(LoggerInfoStr.Get());
      break;
    case KLOG_FORMAT_QD7:
      reply = QD7CMD(cmd.Args);
      break;
    case KLOG_FORMAT_LIVE_WATCHES:
      // Live watches are answered later, from the main-thread hand-off or from DoIdle, so no reply
      // is sent here.
      AskLiveWatches(service);
      return;
    case KLOG_FORMAT_MEMORY_USAGE:
      reply = GetMemoryUsage(cmd.Args);
      break;
    default:
      return;
  }
  // Each reply carries the command code as its data format, so the receiver can match the answer
  // to its request.
  Send(service, "", static_cast<int32_t>(TkLogLevel::Error), cmd.Command, reply, "", {});
}

}  // namespace k
