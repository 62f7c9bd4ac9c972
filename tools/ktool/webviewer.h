// The viewer's web page: an HTTP server on a loopback address that keeps the
// last records in memory, streams new ones to open pages, lists the clients
// and hands the page's commands back to the viewer loop.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ktool {

// A command the page asked for: the ROUTER identity of the client and the
// command as --ask spells it ("alive", "cmd TEXT", ...).
struct TWebCommand {
  std::string identity;
  std::string ask;
};

class TWebViewer {
 public:
  // keep: how many records the history holds before the oldest are dropped.
  explicit TWebViewer(size_t keep);
  ~TWebViewer();
  TWebViewer(const TWebViewer&) = delete;
  TWebViewer& operator=(const TWebViewer&) = delete;

  // Binds [HOST:]PORT (host 127.0.0.1 unless given, port 0 for any) and
  // starts serving. False with the reason in error.
  bool Start(const std::string& hostPort, std::string& error);
  void Stop();
  // The page's address with its access token.
  std::string Url() const;

  // A decoded record or reply (the --jsonl object) from the client with this
  // ROUTER identity. Called by the viewer loop only.
  void OnRecord(const std::string& identity, nlohmann::ordered_json record, bool reply);
  // A message from this identity that failed its checksum or did not decode.
  void OnBadMessage(const std::string& identity);
  // The commands the page asked for since the last call.
  std::vector<TWebCommand> TakeCommands();

  // [HOST:]PORT split; false when it does not read as one.
  static bool ParseHostPort(const std::string& text, std::string& host, int& port);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> d;
};

}  // namespace ktool
