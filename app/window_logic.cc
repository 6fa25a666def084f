#include "app/window_logic.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/single_text.h"
#include "app/texts.h"

namespace velmora::app {

namespace {

// The fill at rest, before the first run, and the width of the whole bar, in pixels.
constexpr float kRestingFillWidth = 1.0f;
constexpr float kBarWidth = 250.0f;

// The four inputs that a run disables, in the order they are switched.
constexpr Control kInputs[] = {Control::kOpenDiag1, Control::kOpenDiag2, Control::kPathOri,
                               Control::kPathTarget};

// Asks a file service, taking a service that fails as the given answer.
bool Ask(const std::function<bool(const std::string&)>& test, const std::string& path,
         bool on_failure) {
  try {
    return test(path);
  } catch (const std::exception&) {
    return on_failure;
  }
}

}  // namespace

WindowLogic::WindowLogic(WindowView& view, WindowServices services)
    : view_(view), services_(std::move(services)), caption_(kStartCaption) {}

void WindowLogic::Load() {
  caption_ = kStartCaption;
  inputs_enabled_ = true;
  running_ = false;
  close_after_run_ = false;
  done_ = 0;
  total_ = 0;
  fill_width_ = kRestingFillWidth;
  progress_pending_ = false;
  view_.SetText(Control::kPathOri, std::string());
  view_.SetText(Control::kPathTarget, std::string());
  view_.SetText(Control::kOperation, caption_);
  view_.SetText(Control::kBarState, std::string());
  view_.SetText(Control::kBarText, std::string());
  view_.SetFillWidth(fill_width_);
  for (Control input : kInputs) view_.SetEnabled(input, true);
}

bool WindowLogic::IsEnabled(Control control) const {
  switch (control) {
    case Control::kPathOri:
    case Control::kPathTarget:
    case Control::kOpenDiag1:
    case Control::kOpenDiag2:
      return inputs_enabled_;
    case Control::kBarState:
      return false;  // shown in the disabled look, always
    case Control::kOperation:
    case Control::kAbout:
    case Control::kBarText:
      return true;
  }
  return false;
}

void WindowLogic::OperationClick() {
  if (caption_ != kStartCaption) {
    RestoreControls();
    return;
  }
  // A second press handled in the same event processing as the Stop comes here while the run
  // still finishes. Where an open file can be deleted, nothing else would keep it from
  // removing the very target being written: refuse it outright.
  if (running_) return;
  const std::string source = view_.Text(Control::kPathOri);
  const std::string target = view_.Text(Control::kPathTarget);
  if (!Ask(services_.passes_source_test, source, false)) return;
  // Looked at and held before anything is removed or created, until the run is over.
  std::optional<TargetHold> hold;
  try {
    hold = services_.hold_target(source, target);
  } catch (const std::exception&) {
  }
  if (!hold) return;
  if (Ask(services_.passes_target_test, target, true)) {
    // A database in use, by us or by another program, is never removed.
    if (Ask(services_.is_database_held, target, true)) return;
    try {
      services_.remove_old_target(target);
    } catch (const std::exception&) {
      // Every failure of the removal is ignored; the test below tells what became of it.
    }
    if (Ask(services_.passes_target_test, target, true)) return;
  }

  inputs_enabled_ = false;
  for (Control input : kInputs) view_.SetEnabled(input, false);
  view_.SetText(Control::kBarText, std::string());
  caption_ = kStopCaption;
  view_.SetText(Control::kOperation, caption_);

  running_ = true;
  try {
    services_.convert_database(*this, reading_state_);
  } catch (const std::exception& failure) {
    // The run reports its own failures; only making its objects can fail out of it.
    running_ = false;
    RestoreControls();
    view_.ShowMessage(MessageIcon::kCritical, kWindowCaption, failure.what());
  }
  running_ = false;
  if (close_after_run_) {
    close_after_run_ = false;
    view_.Close();
  }
}

void WindowLogic::OpenDiag1Click() {
  Choose({FileDialogRequest::Kind::kOpen, kSourceDefaultExt, kSourceFilter, kSourceDialogTitle,
          std::string()},
         Control::kPathOri);
}

void WindowLogic::OpenDiag2Click() {
  Choose({FileDialogRequest::Kind::kSave, kTargetDefaultExt, kTargetFilter, kTargetDialogTitle,
          std::string()},
         Control::kPathTarget);
}

void WindowLogic::Choose(const FileDialogRequest& request, Control box) {
  // The buttons are disabled during a run; a face that still delivers the press is ignored.
  if (!inputs_enabled_) return;
  // The file name starts empty at every show, so an empty name afterwards means a cancel.
  const std::string chosen = view_.ShowFileDialog(request);
  if (!chosen.empty()) view_.SetText(box, chosen);
}

void WindowLogic::AboutClick() {
  view_.ShowMessage(MessageIcon::kInformation, kAboutTitle, kAboutText);
}

bool WindowLogic::CloseRequested() {
  if (!running_) return true;
  // Closing during a run acts as Stop: the run finishes the range in hand, commits, closes
  // its database and returns, and the window closes then.
  close_after_run_ = true;
  if (caption_ != kStartCaption) RestoreControls();
  return false;
}

void WindowLogic::FileDropped(Control box, const std::string& path) {
  if (box != Control::kPathOri && box != Control::kPathTarget) return;
  if (running_ || !inputs_enabled_) return;
  view_.SetText(box, path);
}

std::string WindowLogic::SourcePath() { return view_.Text(Control::kPathOri); }

std::string WindowLogic::TargetPath() { return view_.Text(Control::kPathTarget); }

const std::string& WindowLogic::OperationCaption() { return caption_; }

void WindowLogic::ShowProgress(std::int32_t done, std::int32_t total) {
  // Called once per range: only the numbers are kept, and the texts are made when shown.
  done_ = done;
  total_ = total;
  progress_pending_ = true;
  if (total == 0) throw std::domain_error("progress of a run with no ranges: division by zero");
  // Single precision throughout: the product and the quotient are each rounded to float.
  const float product = static_cast<float>(done) * kBarWidth;
  const float quotient = product / static_cast<float>(total);
  fill_width_ = quotient;
}

void WindowLogic::ShowCompletion(float seconds) {
  ShowPendingProgress();
  view_.SetText(
      Control::kBarText,
      kCompletionPrefix + SingleText(seconds, view_.DecimalSeparator()) + kCompletionSuffix);
}

void WindowLogic::RestoreControls() {
  ShowPendingProgress();
  inputs_enabled_ = true;
  for (Control input : kInputs) view_.SetEnabled(input, true);
  caption_ = kStartCaption;
  view_.SetText(Control::kOperation, caption_);
}

void WindowLogic::ProcessEvents() {
  // The face is asked only when there is something to show, and shows it whenever it says yes.
  if (progress_pending_ && view_.RepaintDue()) ShowPendingProgress();
  view_.ProcessEvents();
}

void WindowLogic::ShowFailureMessage(const std::string& title, const std::string& text,
                                     const std::string&) {
  // The box shows the fixed message only; the cause is for terminals. Behind it the counter
  // shows the range where the run stopped.
  ShowPendingProgress();
  view_.ShowMessage(MessageIcon::kCritical, title, text);
}

void WindowLogic::ShowPendingProgress() {
  if (!progress_pending_) return;
  progress_pending_ = false;
  view_.SetText(Control::kBarState,
                std::to_string(done_) + kCounterSeparator + std::to_string(total_));
  view_.SetFillWidth(fill_width_);
}

}  // namespace velmora::app
