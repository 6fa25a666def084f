// The window's part in a run, played by a test: the two paths, the caption of Operation, and
// a log of every call the run makes, in order. A fake monotonic clock advances by set amounts
// while the run processes events or shows the failure box, so elapsed times are exact.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert_database.h"
#include "convert/run_host.h"

namespace velmora::testing {

struct FailureShown {
  std::string title;
  std::string text;
  std::string cause;
};

class FakeHost : public RunHost {
 public:
  static constexpr double kEventSeconds = 10;     // each event processing
  static constexpr double kFailureSeconds = 100;  // the failure box until dismissed
  static constexpr double kPreparingSeconds = 1000;

  FakeHost(std::string source, std::string target)
      : source_(std::move(source)), target_(std::move(target)) {}

  // The run reads the source path between making the target and opening the table, a stretch
  // that the elapsed time must not count.
  std::string SourcePath() override {
    clock += kPreparingSeconds;
    return source_;
  }
  std::string TargetPath() override { return target_; }
  const std::string& OperationCaption() override { return caption_; }
  void ShowProgress(std::int32_t done, std::int32_t total) override {
    log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  }
  void ShowCompletion(float seconds) override {
    log.push_back("completion");
    completion_seconds.push_back(seconds);
  }
  void RestoreControls() override {
    log.push_back("restore");
    caption_ = kStartCaption;
  }
  void ProcessEvents() override {
    ++events;
    clock += kEventSeconds;
    // A press of Stop inside the event processing runs the stop branch: RestoreControls.
    if (events == stop_at_event) RestoreControls();
  }
  void ShowFailureMessage(const std::string& title, const std::string& text,
                          const std::string& cause) override {
    log.push_back("failure");
    failures.push_back({title, text, cause});
    clock += kFailureSeconds;
  }

  // Services whose clock is this host's, with the template and draw given.
  RunServices Services(std::string template_path = {}, BlankDraw draw = {}) {
    RunServices services;
    services.template_path = std::move(template_path);
    services.monotonic_seconds = [this] { return clock; };
    services.draw = draw ? std::move(draw) : [] { return 0.5f; };
    return services;
  }

  std::vector<std::string> log;
  std::vector<FailureShown> failures;
  std::vector<float> completion_seconds;
  int events = 0;
  int stop_at_event = -1;  // the event processing in which Stop is pressed
  double clock = 50000;    // any reading: only differences count

 private:
  std::string source_;
  std::string target_;
  std::string caption_ = "停止";
};

}  // namespace velmora::testing
