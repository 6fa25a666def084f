#include "tools/convert/terminal_host.h"

#include <csignal>
#include <cstdio>
#include <utility>

#include "convert/convert_database.h"
#include "convert/single_text.h"
#include "platform/test_pause.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace velmora {

namespace {

// Set by the SIGINT handler, read by the start's caller and by the run's stop test.
volatile std::sig_atomic_t stop_requested = 0;

// The progress line is redrawn at most this often...
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// ...and the clock is looked at only every this many ranges, so that the line costs nothing.
constexpr std::int32_t kRangesPerClockLook = 1024;

extern "C" void OnInterrupt(int) {
  stop_requested = 1;
  // A sudden end would leave a lock file and a transaction copy behind: every Ctrl-C only asks.
  // (Windows puts the default back before it calls a handler.)
  std::signal(SIGINT, OnInterrupt);
}

// The failure text's lines end in CR LF for the message box; a terminal wants LF.
std::string WithUnixLineEnds(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  return lines;
}

}  // namespace

void InstallStopOnInterrupt() {
  std::signal(SIGINT, OnInterrupt);
#ifndef _WIN32
  // A parent may have started us with SIGINT blocked; Ctrl-C must reach the handler, and one
  // already pending is taken as a press of Stop before the first range.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
#endif
}

bool StopRequested() { return stop_requested != 0; }

TerminalHost::TerminalHost(std::string source_path, std::string target_path, std::FILE* out,
                           std::FILE* err, bool err_is_terminal)
    : source_path_(std::move(source_path)),
      target_path_(std::move(target_path)),
      out_(out),
      err_(err),
      err_is_terminal_(err_is_terminal) {}

const std::string& TerminalHost::OperationCaption() {
  static const std::string start = kStartCaption;
  static const std::string stop = kStopCaption;
  if (stop_requested) {
    stopped_ = true;
    return start;
  }
  return stop;
}

void TerminalHost::ShowProgress(std::int32_t done, std::int32_t total) {
  done_ = done;
  total_ = total;
  progress_shown_ = true;
  // Tests only: the run under way, its first range added and its transaction open.
  if (done == 1) platform::PauseForTesting("run");
  if (!err_is_terminal_ || done % kRangesPerClockLook != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  DrawProgress("");
}

void TerminalHost::DrawProgress(const char* end) {
  // On a terminal the line is drawn over itself; in a log it is written once, plainly.
  std::fprintf(err_, "%s%d / %d%s", err_is_terminal_ ? "\r" : "", static_cast<int>(done_),
               static_cast<int>(total_), end);
  std::fflush(err_);
}

void TerminalHost::ShowCompletion(float seconds) {
  if (progress_shown_) DrawProgress("\n");
  if (stopped_) {
    std::fprintf(err_, "stopped: the %d ranges written so far are committed\n",
                 static_cast<int>(done_));
  }
  // A terminal is read in no region: the point separates the decimals.
  std::fprintf(out_, "%s\n", CompletionText(seconds, ".").c_str());
  std::fflush(out_);
}

void TerminalHost::ShowFailureMessage(const std::string& title, const std::string& text,
                                      const std::string& cause) {
  failed_ = true;
  if (progress_shown_ && err_is_terminal_) std::fputc('\n', err_);
  std::fprintf(err_, "%s\n%s\ncause: %s\n", title.c_str(), WithUnixLineEnds(text).c_str(),
               cause.c_str());
  std::fflush(err_);
}

}  // namespace velmora
