// Window services that answer from fixed values and record the calls, with a run that behaves
// like the real one towards its host: a range at a time, events processed, the caption tested.
// Free of any toolkit, so that the headless tests and the Qt window's tests share it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_services.h"
#include "convert/convert_database.h"
#include "convert/run_host.h"
#include "source/reading_state.h"

namespace velmora::app::testing {

struct FakeWorld {
  bool source_present = true;
  bool target_present = false;
  bool target_held = false;
  bool removal_works = true;
  bool target_refused = false;  // what HoldTarget would say of the target's files
  int ranges = 5;
  std::vector<std::string> removed;
  int runs = 0;
  int ranges_done = 0;
  std::string run_source;
  std::string run_target;
  std::function<void(int)> after_range;  // called after each range's event processing

  WindowServices Services() {
    WindowServices services;
    services.passes_source_test = [this](const std::string&) { return source_present; };
    services.passes_target_test = [this](const std::string&) { return target_present; };
    services.is_database_held = [this](const std::string&) { return target_held; };
    services.hold_target = [this](const std::string&,
                                  const std::string&) -> std::optional<TargetHold> {
      if (target_refused) return std::nullopt;
      return TargetHold();
    };
    services.remove_old_target = [this](const std::string& path) {
      removed.push_back(path);
      if (removal_works) target_present = false;
    };
    services.convert_database = [this](RunHost& host, ReadingState&) {
      ++runs;
      run_source = host.SourcePath();
      run_target = host.TargetPath();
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
