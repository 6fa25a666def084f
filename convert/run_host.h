// What the conversion run needs of the window, and nothing more. The window implements it;
// the terminal front end and the tests implement it too, so the run never sees a widget.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The completion text is these two around the elapsed seconds, in every front end.
inline constexpr char kCompletionPrefix[] = "完成！耗时";
inline constexpr char kCompletionSuffix[] = "秒";

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual std::string SourcePath() = 0;  // the text of PathOri, unchanged
  virtual std::string TargetPath() = 0;  // the text of PathTarget, unchanged
  // "开始" when idle, "停止" while running. A reference to the host's own text: the run reads it
  // after every range, and a copy each time would cost more than the range's own check.
  virtual const std::string& OperationCaption() = 0;

  virtual void ShowProgress(std::int32_t done, std::int32_t total) = 0;
  virtual void ShowCompletion(float seconds) = 0;
  virtual void RestoreControls() = 0;
  // Lets the window process all its pending events; a press of Stop runs in here.
  virtual void ProcessEvents() = 0;
  // The modal failure box with the critical icon and one OK button; returns when dismissed.
  // cause is the failure's own description, which the window does not show but a terminal may.
  virtual void ShowFailureMessage(const std::string& title, const std::string& text,
                                  const std::string& cause) = 0;
};

}  // namespace velmora
