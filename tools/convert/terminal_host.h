// The terminal playing the window's part in a conversion run: the two paths from the command
// line, a progress line on stderr, the completion text on stdout, the failure message with its
// cause on stderr, and Ctrl-C as the Stop button.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/run_host.h"

namespace velmora {

// Makes Ctrl-C (SIGINT) ask to stop, from before the start on; it never ends the program by
// itself. Before the run begins the program then ends with nothing written; once it has begun
// a Ctrl-C presses Stop: the run ends after the range in hand and commits, which takes
// moments, so a second press asks nothing more.
void InstallStopOnInterrupt();
// True once a Ctrl-C has asked to stop.
bool StopRequested();

class TerminalHost : public RunHost {
 public:
  TerminalHost(std::string source_path, std::string target_path, std::FILE* out, std::FILE* err,
               bool err_is_terminal);

  std::string SourcePath() override { return source_path_; }
  std::string TargetPath() override { return target_path_; }
  const std::string& OperationCaption() override;
  void ShowProgress(std::int32_t done, std::int32_t total) override;
  void ShowCompletion(float seconds) override;
  void RestoreControls() override {}
  void ProcessEvents() override {}
  void ShowFailureMessage(const std::string& title, const std::string& text,
                          const std::string& cause) override;

  bool Failed() const { return failed_; }
  // True when the run saw the stop, that is ended early on Ctrl-C.
  bool Stopped() const { return stopped_; }

 private:
  void DrawProgress(const char* end);

  std::string source_path_;
  std::string target_path_;
  std::FILE* out_;
  std::FILE* err_;
  bool err_is_terminal_;
  bool failed_ = false;
  bool stopped_ = false;
  bool progress_shown_ = false;
  std::int32_t done_ = 0;
  std::int32_t total_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace velmora
