// ktool get: one download with the library's downloader, the body into a
// file or onto standard output.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "ktool.h"
#include "rtl/stream.h"
#include "util/libdl.h"

namespace ktool {

namespace {

struct TGetOptions {
  std::string url;
  std::string file;
};

// Below 1024 the size is given in whole bytes, below 1 MiB in KiB with one decimal, and otherwise
// in MiB. For example, 1536 gives "1.5 KiB".
std::string Bytes(int64_t n) {
  char buf[32];
  if (n < 1024)
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
  else if (n < (1 << 20))
    std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%.1f MiB", n / 1048576.0);
  return buf;
}

// A one-line bar on standard error, redrawn at most ten times a second.
class TProgressBar {
 public:
  // fLast starts at the clock's epoch, so the first call always draws. With total 2048 and got 512
  // the bar reads 25%, with 7 of 30 cells filled (25 * 30 / 100). A total of 0 or less means the
  // size is unknown, and only the byte count is shown.
  void Update(int64_t total, int64_t got, bool force = false) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - fLast < std::chrono::milliseconds(100)) return;
    fLast = now;
    const double secs = std::chrono::duration<double>(now - fStart).count();
    const std::string rate = secs > 0 ? Bytes(static_cast<int64_t>(got / secs)) + "/s" : "";
    std::string line;
    if (total > 0) {
      const int pct = static_cast<int>(got * 100 / total);
      const int filled = pct * 30 / 100;
      line = "[" + std::string(filled, '#') + std::string(30 - filled, ' ') + "] " +
             std::to_string(pct) + "%  " + Bytes(got) + " of " + Bytes(total);
    } else {
      line = Bytes(got);
    }
    line += "  " + rate;
    // The carriage return goes back to the start of the line, and padding to 78 columns covers
    // what is left of a longer earlier line.
    std::fprintf(stderr, "\r%-78s", line.c_str());
    fDrawn = true;
  }
  void Clear() {
    // Blanks the line and returns the cursor only if Update ever drew, so nothing is erased when
    // there was no output.
    if (fDrawn) std::fprintf(stderr, "\r%-78s\r", "");
  }

 private:
  std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point fLast{};
  bool fDrawn = false;
};

// Status 200 gives success, and -2, which this file sets when the request throws, gives a usage
// exit. Every other status gives a failure.
int Exit(int32_t status) {
  return status == 200 ? kExitOk : status == -2 ? kExitUsage : kExitFailed;
}

int RunGet(const TGetOptions& o) {
  k::tDL& d = *k::dl;
  std::unique_ptr<TProgressBar> bar;
  // The bar is created and hooked to the downloader only when standard error is a terminal, so
  // redirected output gets no carriage-return lines.
  if (::isatty(STDERR_FILENO)) {
    bar = std::make_unique<TProgressBar>();
    d.hdown->OnReceiveData = [&bar](int64_t total, int64_t got) { bar->Update(total, got); };
  }
  int32_t status = 0;
  std::string text, error;
  if (!o.file.empty()) {
    // With a FILE the downloader writes the file itself and reports any problem through lasterror.
    status = d.dl(o.url, o.file);
    error = d.lasterror();
  } else {
    // The body goes out as it comes, and only a 200's.
    try {
      rtl::THandleStream out(STDOUT_FILENO);
      const net::THTTPResponse r =
          d.hdown->Get(o.url, [&](const net::THTTPResponse& head, const net::TReadBody& read) {
            if (head.StatusCode == 200) read(out);
          });
      status = r.StatusCode;
      text = r.StatusText;
    } catch (const std::exception& e) {
      status = -2;
      error = e.what();
    }
  }
  if (bar) bar->Clear();
  // With the body on standard output the last line goes to standard error.
  std::ostream& line = o.file.empty() ? std::cerr : std::cout;
  // An exception prints its message. A 200 into a file prints the file the downloader wrote. Any
  // other status prints the status with its text when there is one.
  if (status == -2)
    line << "error: " << error << "\n";
  else if (status == 200 && !o.file.empty())
    line << status << " " << d.lastfile() << "\n";
  else
    line << status << (text.empty() ? "" : " " + text) << "\n";
  return Exit(status);
}

}  // namespace

void AddGetCommands(CLI::App& app) {
  auto opts = std::make_shared<TGetOptions>();
  auto* get = app.add_subcommand(
      "get",
      "Download URL into FILE (without FILE onto standard output) and print the status; "
      "exit 0 on 200, 1 on another status, 2 on an error");
  get->add_option("URL", opts->url, "An http or https URL")->required();
  get->add_option("FILE", opts->file, "The local file (its folders are made)");
  get->callback([opts] { ExitCode() = RunGet(*opts); });
}

}  // namespace ktool
