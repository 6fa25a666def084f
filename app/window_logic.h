// Everything the window IPMain decides, with no toolkit in sight: the Click events of its four
// buttons with the start command's checks and silent refusals, the display operations the run
// calls (ShowProgress, ShowCompletion, RestoreControls), the guard against a nested start,
// closing during a run, and files dropped on the path boxes. A face (the Qt window on Linux,
// the Win32 window on Windows) owns the controls, forwards the user's actions here and shows
// what it is told through WindowView. Texts are UTF-8 on both sides of this interface.
#pragma once

#include <cstdint>
#include <string>

#include "app/form.h"
#include "app/window_services.h"
#include "convert/run_host.h"
#include "source/reading_state.h"

namespace velmora::app {

// The controls that the logic writes to or switches on and off, named as designed.
enum class Control {
  kPathOri,
  kPathTarget,
  kOpenDiag1,
  kOpenDiag2,
  kOperation,
  kAbout,
  kBarState,
  kBarText,
};

enum class MessageIcon { kInformation, kCritical };

// One show of the file dialog component, with the settings the chooser gave it.
struct FileDialogRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  std::string default_ext{};  // with its dot: ".dat"
  std::string filter{};       // descriptions and patterns, alternating, separated by '|'
  std::string title{};
  std::string file_name{};  // the name the dialog starts with; the choosers always empty it
  std::string folder{};     // the folder it opens in (ChooserFolder); empty: the system's choice
};

// What a face gives the logic. Every call is made on the user-interface thread.
class WindowView {
 public:
  virtual ~WindowView() = default;

  // The text of PathOri or PathTarget, as the user left it.
  virtual std::string Text(Control control) = 0;
  // Sets the text of a path box, the caption of Operation, BarState or BarText. Nothing is
  // repainted until the next ProcessEvents, or until the window is idle again.
  virtual void SetText(Control control, const std::string& text) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  // The width of BarFore in pixels, exactly as ShowProgress computed it; drawing it is the
  // face's business.
  virtual void SetFillWidth(float pixels) = 0;

  // Lets the window process all its pending events; Clicks and a close request may re-enter
  // the logic from in here. A run asks for it as the form's RunPacing says.
  virtual void ProcessEvents() = 0;
  // The system's tick count in milliseconds, as cheap as the system makes it: a run reads it
  // after every range.
  virtual std::uint64_t Tick() = 0;
  // The screen's refresh rate in hertz; 0 when unknown.
  virtual int RefreshRate() = 0;

  // A modal box with one OK button; text's lines are joined by CR LF. Returns when dismissed.
  virtual void ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) = 0;
  // Shows the open or save dialog modally; the chosen path, or the empty text on a cancel.
  virtual std::string ShowFileDialog(const FileDialogRequest& request) = 0;
  // The decimal separator of the user's regional settings, for the completion text.
  virtual std::string DecimalSeparator() = 0;
  // Closes the window for good; asked for after a run that a close request stopped.
  virtual void Close() = 0;
};

class WindowLogic : public RunHost {
 public:
  WindowLogic(WindowView& view, WindowServices services = DefaultServices());

  // The load event: puts the view into the idle state of a fresh start (empty path boxes,
  // "开始", empty counter and completion text, the fill at rest, inputs enabled).
  void Load();

  // Event procedures.
  void OperationClick();
  void OpenDiag1Click();
  void OpenDiag2Click();
  void AboutClick();
  // The user asks to close the window. True: close it now. False: a run is in progress; it is
  // stopped as by "停止", and the window is closed through WindowView::Close once it ended.
  bool CloseRequested();
  // A file dropped on PathOri or PathTarget fills that box while it is enabled, as a path
  // typed there would be taken; a drop on any other control, or during a run, changes nothing.
  void FileDropped(Control box, const std::string& path);

  bool IsRunning() const { return running_; }
  bool IsEnabled(Control control) const;
  const std::string& Caption() const { return caption_; }  // of Operation
  float FillWidth() const { return fill_width_; }

  // What the run needs of its host. The paths are the boxes' texts as typed
  // (platform::PathAsTyped: on Windows without the quotes around a pasted path).
  std::string SourcePath() override;
  std::string TargetPath() override;
  const std::string& OperationCaption() override;
  void ShowProgress(std::int32_t done, std::int32_t total) override;
  void ShowCompletion(float seconds) override;
  void RestoreControls() override;
  void ProcessEvents() override;
  void ShowFailureMessage(const std::string& title, const std::string& text,
                          const std::string& cause) override;

 private:
  WindowView& view_;
  WindowServices services_;
  ReadingState reading_state_;
  std::string caption_;
  bool inputs_enabled_ = true;
  bool running_ = false;
  bool close_after_run_ = false;
  // The counter and the fill as the run last set them, and whether the view shows them yet.
  std::int32_t done_ = 0;
  std::int32_t total_ = 0;
  float fill_width_ = form::kRestingFillWidth;
  bool progress_pending_ = false;
  form::RunPacing pacing_;
  // The folder of the path last chosen in either chooser, for as long as the program runs.
  std::string last_chosen_folder_;

  // Puts the counter and the fill that the run last set on the view, if it does not show them.
  void ShowPendingProgress();
  // Shows one chooser's dialog with its settings and puts a chosen path into its box.
  void Choose(FileDialogRequest request, Control box);
};

}  // namespace velmora::app
