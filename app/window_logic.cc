#include "app/window_logic.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

#include "app/chooser_folder.h"
#include "app/form.h"
#include "app/texts.h"
#include "convert/single_text.h"
#include "platform/typed_path.h"
#include "platform/user_folders.h"

namespace velmora::app {

namespace {

// The four inputs that a run disables, in the order they are switched.
constexpr Control kInputs[] = {Control::kOpenDiag1, Control::kOpenDiag2, Control::kPathOri,
                               Control::kPathTarget};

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
  fill_width_ = form::kRestingFillWidth;
  progress_pending_ = false;
  pacing_ = form::RunPacing(view_.RefreshRate());
  last_chosen_folder_.clear();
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
  // The start decides everything about the target's files; a refusal is silent.
  StartOutcome started = services_.start(SourcePath(), TargetPath());
  PreparedTarget* prepared = std::get_if<PreparedTarget>(&started);
  if (prepared == nullptr) return;

  inputs_enabled_ = false;
  for (Control input : kInputs) view_.SetEnabled(input, false);
  view_.SetText(Control::kBarText, std::string());
  caption_ = kStopCaption;
  view_.SetText(Control::kOperation, caption_);

  running_ = true;
  try {
    services_.convert_database(*this, reading_state_, std::move(*prepared));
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
  Choose({.kind = FileDialogRequest::Kind::kOpen,
          .default_ext = kSourceDefaultExt,
          .filter = kSourceFilter,
          .title = kSourceDialogTitle},
         Control::kPathOri);
}

void WindowLogic::OpenDiag2Click() {
  Choose({.kind = FileDialogRequest::Kind::kSave,
          .default_ext = kTargetDefaultExt,
          .filter = kTargetFilter,
          .title = kTargetDialogTitle},
         Control::kPathTarget);
}

void WindowLogic::Choose(FileDialogRequest request, Control box) {
  // The buttons are disabled during a run; a face that still delivers the press is ignored.
  if (!inputs_enabled_) return;
  // The file name starts empty at every show, so an empty name afterwards means a cancel.
  request.folder = ChooserFolder(platform::PathAsTyped(view_.Text(box)), last_chosen_folder_);
  const std::string chosen = view_.ShowFileDialog(request);
  if (chosen.empty()) return;
  view_.SetText(box, chosen);
  last_chosen_folder_ = platform::FolderOfPath(chosen);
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
  view_.SetText(box, platform::PathAsTyped(path));
}

std::string WindowLogic::SourcePath() {
  return platform::PathAsTyped(view_.Text(Control::kPathOri));
}

std::string WindowLogic::TargetPath() {
  return platform::PathAsTyped(view_.Text(Control::kPathTarget));
}

const std::string& WindowLogic::OperationCaption() { return caption_; }

void WindowLogic::ShowProgress(std::int32_t done, std::int32_t total) {
  // Called once per range: only the numbers are kept, and the texts are made when shown.
  done_ = done;
  total_ = total;
  progress_pending_ = true;
  if (total == 0) throw std::domain_error("progress of a run with no ranges: division by zero");
  // Single precision throughout: the product and the quotient are each rounded to float.
  const float product = static_cast<float>(done) * form::kBarWidth;
  const float quotient = product / static_cast<float>(total);
  fill_width_ = quotient;
}

void WindowLogic::ShowCompletion(float seconds) {
  ShowPendingProgress();
  view_.SetText(Control::kBarText, CompletionText(seconds, view_.DecimalSeparator()));
}

void WindowLogic::RestoreControls() {
  ShowPendingProgress();
  inputs_enabled_ = true;
  for (Control input : kInputs) view_.SetEnabled(input, true);
  caption_ = kStartCaption;
  view_.SetText(Control::kOperation, caption_);
  // The next run processes events and repaints at its first range.
  pacing_.Restart();
}

void WindowLogic::ProcessEvents() {
  const std::uint64_t tick = view_.Tick();
  if (progress_pending_ && pacing_.RepaintDue(tick)) ShowPendingProgress();
  if (pacing_.EventsDue(tick)) view_.ProcessEvents();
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
