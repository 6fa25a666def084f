#include "convert/convert_database.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "source/ranges_ahead.h"
#include "source/source_reader.h"
#include "source/stream.h"
#include "target/prepare_target.h"
#include "target/range_table_writer.h"

namespace velmora {

namespace {

constexpr AddressValue kIndexEntryLength = AddressValue::FromWhole(kIndexEntrySize);

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string CauseOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "a failure without a description";
  }
}

// The run's steps that its single failure handler covers, from making the target to the
// commit. start_time is set right before the transaction begins.
void RunSteps(RunHost& host, ReadingState& state, const RunServices& services,
              const PreparedTarget& target, RangeTableWriter& writer,
              const std::function<double()>& clock, std::optional<double>& start_time) {
  const std::string target_path = host.TargetPath();
  // The start's decisions hold for the target it prepared, and for no other.
  if (target_path != target.target) {
    throw std::logic_error("the target " + target_path + " is not the one the start prepared");
  }
  PrepareTarget(state, target_path,
                services.template_path.empty() ? TemplatePath() : services.template_path);
  OpenSource(state, host.SourcePath());
  const std::int32_t range_total = RangeCount(state);
  std::int32_t ranges_done = 0;
  AddressValue index_cursor = state.FirstIndexOffset;
  writer.OpenRangeTable(target_path, target.hold, [&] { start_time = clock(); });

  const BlankDraw& draw = services.draw ? services.draw : BlankDraw(ClockSeededDraw);
  // The target stays the same for the whole run: whether it takes the maker's names is
  // decided once.
  const bool fill_blanks = !HasMakerPrefix(target_path);
  {
    // The next ranges are decoded on a second thread while this one writes.
    RangesAhead ahead(state);
    while (!(index_cursor > state.LastIndexOffset)) {
      ahead.Decode(state, index_cursor);
      if (fill_blanks) FillBlank(state, draw);
      writer.AddRange(state.StartAddress, state.CountryText, state.LocalText);
      if (ranges_done == std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("more than 2147483647 ranges");
      }
      ++ranges_done;
      host.ShowProgress(ranges_done, range_total);
      index_cursor = index_cursor + kIndexEntryLength;
      host.ProcessEvents();
      // An exact comparison, made inline with the caption's known length: it runs every range.
      if (std::string_view(host.OperationCaption()) == kStartCaption) break;
    }
  }
  writer.FinishRangeTable();
}

}  // namespace

void ConvertDatabase(RunHost& host, ReadingState& state, PreparedTarget target,
                     const RunServices& services) {
  const std::function<double()> clock =
      services.monotonic_seconds ? services.monotonic_seconds : SteadySeconds;
  // Until the start time is taken, the elapsed time counts from here: never the clock itself.
  const double run_start = clock();
  std::optional<double> start_time;

  state.SourceStream = std::make_unique<Stream>();
  RangeTableWriter writer;

  std::exception_ptr failure;
  try {
    RunSteps(host, state, services, target, writer, clock, start_time);
  } catch (...) {
    failure = std::current_exception();
  }

  // The ending runs on every way out; a failure of the host here must not skip the clean-up,
  // and the failure message is never shown twice.
  if (failure) {
    const std::string cause = CauseOf(failure);
    failure = nullptr;
    try {
      host.ShowFailureMessage(kFailureTitle, kFailureText, cause);
    } catch (...) {
    }
  }
  try {
    const double elapsed = clock() - start_time.value_or(run_start);
    host.ShowCompletion(static_cast<float>(elapsed));
  } catch (...) {
  }

  writer.CloseRangeTable([&] {
    if (state.SourceStream) state.SourceStream->Close();
  });
  state.SourceStream.reset();
  // The run is over: the target is free for the next start.
  target.hold.reset();

  try {
    host.RestoreControls();
  } catch (...) {
  }
}

}  // namespace velmora
