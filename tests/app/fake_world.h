// Window services that answer from fixed values and record the calls: a start that takes its
// steps on fixed answers, and a run that behaves like the real one towards its host: a range
// at a time, events processed, the caption tested.
// Free of any toolkit, so that the headless tests and the Qt window's tests share it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/window_services.h"
#include "convert/convert_database.h"
#include "convert/run_host.h"
#include "convert/start.h"
#include "source/reading_state.h"

namespace velmora::app::testing {

struct FakeWorld {
  // What the start would find, step by step.
  bool source_present = true;
  bool target_present = false;
  bool target_held = false;
  bool removal_works = true;
  bool target_refused = false;  // the target's files are not the run's to replace
  int ranges = 5;
  std::vector<std::string> removed;
  int runs = 0;
  int ranges_done = 0;
  std::string run_source;                // as the run asks its host
  std::string run_target;                // as the start prepared it
  std::function<void(int)> after_range;  // called after each range's event processing

  WindowServices Services() {
    WindowServices services;
    services.start = [this](const std::string&, const std::string& target) -> StartOutcome {
      if (!source_present || target_refused) return StartRefusal{"refused"};
      if (target_present) {
        if (target_held) return StartRefusal{"in use"};
        removed.push_back(target);
        if (removal_works) target_present = false;
        if (target_present) return StartRefusal{"cannot remove"};
      }
      return PreparedTarget{target, nullptr};
    };
    services.convert_database = [this](RunHost& host, ReadingState&, PreparedTarget target) {
      ++runs;
      run_source = host.SourcePath();
      run_target = target.target;
      target_present = true;
      target_held = true;
      for (int done = 1; done <= ranges; ++done) {
        ranges_done = done;
        host.ShowProgress(done, ranges);
        host.ProcessEvents();
        if (after_range) after_range(done);
        if (host.OperationCaption() == velmora::kStartCaption) break;
      }
      target_held = false;
      host.ShowCompletion(2.5f);
      host.RestoreControls();
    };
    return services;
  }
};

}  // namespace velmora::app::testing
