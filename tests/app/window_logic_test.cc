// What the window decides, without a toolkit: the start command with its refusals (on real
// files too), the nested stop and the guard against a second run, About and closing during a run,
// the failure boxes, the progress display and its throttling, the completion text, the choosers and
// the drops. A fake view records every call; the run is the recorded one of fake_world.h, or the
// real one.
#include "app/window_logic.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_database.h"
#include "convert/single_text.h"
#include "fake_world.h"
#include "jet/ado.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#include "target/prepare_target.h"
#include "tests/platform/temp_folder.h"

namespace velmora::app {
namespace {

using testing::FakeWorld;
namespace fs = std::filesystem;

// The expected log entries are spelled with these strings, as in "disable OpenDiag1", so a changed
// name breaks the tests that compare logs. Without a default label, a compiler that warns about
// unhandled enumerators can point at a Control added later; it would be logged as "?".
const char* Name(Control control) {
  switch (control) {
    case Control::kPathOri:
      return "PathOri";
    case Control::kPathTarget:
      return "PathTarget";
    case Control::kOpenDiag1:
      return "OpenDiag1";
    case Control::kOpenDiag2:
      return "OpenDiag2";
    case Control::kOperation:
      return "Operation";
    case Control::kAbout:
      return "About";
    case Control::kBarState:
      return "BarState";
    case Control::kBarText:
      return "BarText";
  }
  return "?";
}

// A box as the logic asked for it, before a toolkit touches the text: line ends are still \r\n
// here.
struct Message {
  MessageIcon icon;
  std::string title;
  std::string text;
};

// A face that keeps what it is told and logs every call in order. Events queued in `events`
// are handled at the next ProcessEvents, as a user's presses would be.
class FakeView : public WindowView {
 public:
  std::string Text(Control control) override { return texts[control]; }
  void SetText(Control control, const std::string& text) override {
    texts[control] = text;
    log.push_back(std::string("text ") + Name(control) + " " + text);
  }
  void SetEnabled(Control control, bool enabled_now) override {
    enabled[control] = enabled_now;
    log.push_back(std::string(enabled_now ? "enable " : "disable ") + Name(control));
  }
  void SetFillWidth(float pixels) override {
    fill = pixels;
    log.push_back("fill");
  }
  void ProcessEvents() override {
    ++event_processings;
    std::deque<std::function<void()>> now;
    now.swap(events);
    for (const auto& event : now) event();
  }
  std::uint64_t Tick() override {
    const std::uint64_t now = tick;
    tick += tick_step;
    return now;
  }
  int RefreshRate() override { return refresh_hertz; }
  void ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) override {
    messages.push_back({icon, title, text});
    log.push_back("message " + title);
    if (while_message_shown) while_message_shown();
  }
  std::string ShowFileDialog(const FileDialogRequest& request) override {
    dialogs.push_back(request);
    log.push_back("dialog");
    if (answers.empty()) return std::string();
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string DecimalSeparator() override { return separator; }
  void Close() override {
    ++closes;
    log.push_back("close");
    if (on_close) on_close();
  }

  // The entries of the log from the first one that starts with prefix.
  std::vector<std::string> LogFrom(const std::string& prefix) const {
    for (std::size_t i = 0; i < log.size(); ++i) {
      // With position 0, rfind can match only at the start of the entry, which makes this a prefix
      // test.
      if (log[i].rfind(prefix, 0) == 0) return {log.begin() + static_cast<long>(i), log.end()};
    }
    // No match gives an empty list, so callers assert its size before they index into it.
    return {};
  }

  std::map<Control, std::string> texts;
  std::map<Control, bool> enabled;
  float fill = -1.0f;
  std::vector<std::string> log;
  std::deque<std::function<void()>> events;
  // The tick moves on by tick_step at every reading: by default every range's event
  // processing reaches the window.
  std::uint64_t tick = 0;
  std::uint64_t tick_step = 1;
  int refresh_hertz = 60;
  int event_processings = 0;
  std::vector<Message> messages;
  std::function<void()> while_message_shown;
  std::vector<FileDialogRequest> dialogs;
  std::deque<std::string> answers;  // one per dialog; none left means a cancel
  std::string separator = ".";
  int closes = 0;
  std::function<void()> on_close;
};

const char kSource[] = "/data/源 ip.dat";
const char kTarget[] = " /data/目标.mdb ";  // spaces kept: paths are used unchanged

// What RestoreControls logs when no progress is waiting, in this exact order: the four inputs,
// then the caption. Progress not yet shown adds two entries in front, the counter and the width.
const std::vector<std::string> kRestored = {"enable OpenDiag1", "enable OpenDiag2",
                                            "enable PathOri", "enable PathTarget",
                                            "text Operation 开始"};

// A loaded window with both paths typed and the log emptied.
struct Scene {
  // Load empties both path boxes, so the paths can be put in only after it. The log is emptied
  // last, so that a test sees nothing but the effects of its own calls.
  explicit Scene(WindowServices services) : logic(view, std::move(services)) {
    logic.Load();
    view.texts[Control::kPathOri] = kSource;
    view.texts[Control::kPathTarget] = kTarget;
    view.log.clear();
  }
  explicit Scene(FakeWorld& world) : Scene(world.Services()) {}

  // Asks the view and the logic about the same input, because each keeps its own record; a
  // disagreement between the two counts as not enabled.
  bool InputsEnabled() {
    for (Control c :
         {Control::kOpenDiag1, Control::kOpenDiag2, Control::kPathOri, Control::kPathTarget}) {
      if (!view.enabled[c] || !logic.IsEnabled(c)) return false;
    }
    return true;
  }

  // The logic is built on this view, and members are constructed in the order of declaration, so
  // the view has to stay in front of it. It is then also destroyed after the logic.
  FakeView view;
  WindowLogic logic;
};

TEST(WindowLogicTest, LoadShowsTheIdleWindowOfAFreshStart) {
  FakeWorld world;
  FakeView view;
  // With a text already in the box, the test shows that Load empties it; a box that merely started
  // empty would prove nothing.
  view.texts[Control::kPathOri] = "left over";
  WindowLogic logic(view, world.Services());
  EXPECT_TRUE(view.log.empty()) << "the constructor leaves the view alone";
  logic.Load();
  EXPECT_EQ(view.texts[Control::kPathOri], "");
  EXPECT_EQ(view.texts[Control::kPathTarget], "");
  EXPECT_EQ(view.texts[Control::kOperation], "开始");
  EXPECT_EQ(view.texts[Control::kBarState], "");
  EXPECT_EQ(view.texts[Control::kBarText], "");
  // The bar of an idle window is 1 wide, not 0. It keeps this width until the first progress
  // arrives.
  EXPECT_EQ(view.fill, 1.0f);
  EXPECT_EQ(logic.FillWidth(), 1.0f);
  EXPECT_EQ(logic.Caption(), "开始");
  EXPECT_FALSE(logic.IsRunning());
  for (Control c :
       {Control::kOpenDiag1, Control::kOpenDiag2, Control::kPathOri, Control::kPathTarget}) {
    EXPECT_TRUE(view.enabled[c]) << Name(c);
    EXPECT_TRUE(logic.IsEnabled(c)) << Name(c);
  }
  EXPECT_TRUE(logic.IsEnabled(Control::kOperation));
  EXPECT_TRUE(logic.IsEnabled(Control::kAbout));
  EXPECT_TRUE(logic.IsEnabled(Control::kBarText));
  // The counter is the one control of the eight that the logic reports as disabled in an idle
  // window.
  EXPECT_FALSE(logic.IsEnabled(Control::kBarState));
  EXPECT_EQ(world.runs, 0);
}

TEST(WindowLogicTest, StartRunsWithTheBoxesUnchangedAndEndsIdle) {
  FakeWorld world;
  Scene s(world);
  // Confirms after the run that the hook reached its checks; if it were never called, they would
  // be skipped without a failure.
  bool checked = false;
  world.after_range = [&](int done) {
    if (done != 1) return;
    checked = true;
    EXPECT_EQ(s.logic.Caption(), "停止");
    EXPECT_EQ(s.logic.OperationCaption(), "停止");
    EXPECT_TRUE(s.logic.IsRunning());
    for (Control c :
         {Control::kOpenDiag1, Control::kOpenDiag2, Control::kPathOri, Control::kPathTarget}) {
      EXPECT_FALSE(s.view.enabled[c]) << Name(c);
      EXPECT_FALSE(s.logic.IsEnabled(c)) << Name(c);
    }
    EXPECT_TRUE(s.logic.IsEnabled(Control::kOperation));
    EXPECT_TRUE(s.logic.IsEnabled(Control::kAbout));
  };
  s.logic.OperationClick();
  EXPECT_TRUE(checked);
  EXPECT_EQ(world.runs, 1);
  EXPECT_EQ(world.run_source, kSource);
  EXPECT_EQ(world.run_target, kTarget);
  EXPECT_EQ(world.ranges_done, 5);
  // The inputs in their order, the completion text emptied, then the caption.
  const std::vector<std::string> start(s.view.log.begin(), s.view.log.begin() + 6);
  EXPECT_EQ(start, (std::vector<std::string>{"disable OpenDiag1", "disable OpenDiag2",
                                             "disable PathOri", "disable PathTarget",
                                             "text BarText ", "text Operation 停止"}));
  EXPECT_EQ(s.view.texts[Control::kBarState], "5 / 5");
  // A full bar is 250 wide: 5 × 250 / 5.
  EXPECT_EQ(s.view.fill, 250.0f);
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时2.5秒");
  EXPECT_EQ(s.view.texts[Control::kOperation], "开始");
  EXPECT_TRUE(s.InputsEnabled());
  EXPECT_FALSE(s.logic.IsRunning());
  EXPECT_TRUE(s.view.messages.empty());
  // The paths went to the run as they were typed, and the boxes themselves were not rewritten
  // either.
  EXPECT_EQ(s.view.texts[Control::kPathOri], kSource);
  EXPECT_EQ(s.view.texts[Control::kPathTarget], kTarget);
}

TEST(WindowLogicTest, RefusedStartsAreSilentAndChangeNothing) {
  struct Case {
    const char* what;
    bool source_present;
    bool target_present;
    bool target_held;
    bool removal_works;
    bool target_refused;
    int removals;
    int runs;
  };
  const Case cases[] = {
      {"source missing, old target left alone", false, true, false, true, false, 0, 0},
      {"target cannot be removed", true, true, false, false, false, 1, 0},
      {"target held by a database", true, true, true, true, false, 0, 0},
      {"target's files not ours to replace", true, true, false, true, true, 0, 0},
      // Not refusals: the run starts once the target is gone.
      {"no old target", true, false, false, true, false, 0, 1},
      {"old target removed", true, true, false, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWorld world;
    world.source_present = c.source_present;
    world.target_present = c.target_present;
    world.target_held = c.target_held;
    world.removal_works = c.removal_works;
    world.target_refused = c.target_refused;
    Scene s(world);
    s.logic.ShowProgress(3, 7);
    s.logic.ShowCompletion(1.5f);
    s.view.log.clear();
    s.logic.OperationClick();
    EXPECT_EQ(world.runs, c.runs);
    EXPECT_EQ(static_cast<int>(world.removed.size()), c.removals);
    for (const std::string& removed : world.removed) EXPECT_EQ(removed, kTarget);
    EXPECT_TRUE(s.view.messages.empty());
    EXPECT_EQ(s.logic.Caption(), "开始");
    EXPECT_TRUE(s.InputsEnabled());
    if (c.runs == 0) {
      EXPECT_TRUE(s.view.log.empty()) << s.view.log.front();
      EXPECT_EQ(s.view.texts[Control::kBarState], "3 / 7");
      EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时1.5秒");
    }
  }
}

// Every entry below root with the content of its files: two equal snapshots mean that nothing
// was created, removed or changed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  // The map orders the entries by path, so the order in which the directory is walked has no
  // influence on the comparison.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // A folder has no content to compare and gets a fixed mark, so that one created or removed,
    // even an empty one, still makes the snapshots differ.
    entries[velmora::testing::Utf8(entry.path())] =
        entry.is_regular_file() ? velmora::testing::ReadFile(entry.path()) : "(folder)";
  }
  return entries;
}

// With the real file services: a start on files that are not the run's to replace removes,
// creates and shows nothing, and runs nothing, however the file is named. Each case has a
// folder of its own, so that one that went wrong cannot hide the next.
TEST(WindowLogicTest, StartOnFilesNotOursToReplaceIsRefusedSilentlyAndTouchesNothing) {
  const std::string template_path = TemplatePath();
  const std::string template_bytes =
      velmora::testing::ReadFile(velmora::testing::FsPath(template_path));
  struct Case {
    const char* what;
    const char* source;  // in the case's folder
    const char* target;  // in the case's folder; empty: the template
  };
  const Case cases[] = {
      {"the target is the source", "s.dat", "s.dat"},
      {"the target is the source spelled through a folder", "s.dat", "sub/../s.dat"},
#ifdef _WIN32
      {"the target is the source spelled in capitals", "s.dat", "S.DAT"},
#endif
      {"the target is a hard link to the source", "s.dat", "alias.mdb"},
      {"the lock file is the source", "ip.ldb", "ip.mdb"},
      {"the target would be its own lock file", "s.dat", "out.ldb"},
      {"the target is the template", "s.dat", ""},
      {"the lock file is not a lock file", "s.dat", "n.mdb"},
      {"the target is a folder", "s.dat", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::testing::TempFolder folder("velmora-window-refusals");
    const fs::path& dir = folder.path();
    velmora::testing::WriteFile(dir / "s.dat", "the source");
    velmora::testing::WriteFile(dir / "ip.ldb", "a source named as a lock file is");
    velmora::testing::WriteFile(dir / "n.mdb", "an old target");
    velmora::testing::WriteFile(dir / "n.ldb", "somebody's notes");
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "s.dat", dir / "alias.mdb");

    int runs = 0;
    WindowServices services = DefaultServices();
    services.convert_database = [&runs](RunHost&, ReadingState&, PreparedTarget) { ++runs; };
    FakeView view;
    WindowLogic logic(view, services);
    logic.Load();
    view.texts[Control::kPathOri] = folder.File(c.source);
    view.texts[Control::kPathTarget] = *c.target != '\0' ? folder.File(c.target) : template_path;
    view.log.clear();
    const auto before = Snapshot(dir);
    logic.OperationClick();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(view.log.empty()) << view.log.front();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(Snapshot(dir), before);
    // The other tests read the same template: put back should a refusal have failed.
    if (!fs::exists(velmora::testing::FsPath(template_path)) ||
        velmora::testing::ReadFile(velmora::testing::FsPath(template_path)) != template_bytes) {
      ADD_FAILURE() << "the template was changed";
      velmora::testing::WriteFile(velmora::testing::FsPath(template_path), template_bytes);
    }
  }
}

// With the real file services: a target that another program's connection holds is kept, with
// its lock file, and the start says nothing.
TEST(WindowLogicTest, StartOnATargetInUseIsRefusedSilentlyAndKeepsIt) {
  velmora::testing::TempFolder folder("velmora-window-in-use");
  velmora::testing::WriteFile(folder.path() / "s.dat", "the source");
  const std::string target = folder.File("held.mdb");
  fs::copy_file(velmora::testing::FsPath(TemplatePath()), folder.path() / "held.mdb");
  jet::Connection holder;
  holder.Open(jet::BuildConnectionString(target));
  const auto before = Snapshot(folder.path());
  int runs = 0;
  WindowServices services = DefaultServices();
  services.convert_database = [&runs](RunHost&, ReadingState&, PreparedTarget) { ++runs; };
  FakeView view;
  WindowLogic logic(view, services);
  logic.Load();
  view.texts[Control::kPathOri] = folder.File("s.dat");
  view.texts[Control::kPathTarget] = target;
  view.log.clear();
  logic.OperationClick();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(view.log.empty()) << view.log.front();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(Snapshot(folder.path()), before);
  EXPECT_TRUE(jet::IsDatabaseHeld(target));
}

TEST(WindowLogicTest, OldTargetIsRemovedBeforeTheRun) {
  FakeWorld world;
  world.target_present = true;
  std::vector<std::string> removed_at_start;
  WindowServices services = world.Services();
  const auto run = services.convert_database;
  services.convert_database = [&](RunHost& host, ReadingState& state, PreparedTarget target) {
    removed_at_start = world.removed;
    run(host, state, std::move(target));
  };
  Scene s(services);
  s.logic.OperationClick();
  EXPECT_EQ(removed_at_start, std::vector<std::string>{kTarget});
  EXPECT_EQ(world.runs, 1);
}

TEST(WindowLogicTest, NestedPressStopsAfterTheRangeInHand) {
  FakeWorld world;
  world.ranges = 345;
  Scene s(world);
  std::string caption_after_stop;
  bool inputs_after_stop = false;
  world.after_range = [&](int done) {
    if (done != 1) return;
    // Both values are read while the run is still at work. At its end they would be the same even
    // if the stop had changed nothing at once.
    caption_after_stop = s.logic.OperationCaption();
    inputs_after_stop = s.InputsEnabled();
  };
  // Handled in the run's first event processing, as a press made while it prepares would be.
  s.view.events.push_back([&] { s.logic.OperationClick(); });
  s.logic.OperationClick();
  EXPECT_EQ(caption_after_stop, "开始");
  EXPECT_TRUE(inputs_after_stop) << "the window looks idle at once";
  EXPECT_EQ(world.runs, 1);
  // The stop does not cut a range short: the one in hand is finished and counted, and no further
  // one begins.
  EXPECT_EQ(world.ranges_done, 1);
  EXPECT_EQ(s.view.texts[Control::kBarState], "1 / 345");
  // One range of 345 fills 250 / 345, about 0.72. The quotient is written with floats so that it
  // matches the stored width exactly.
  EXPECT_EQ(s.view.fill, 250.0f / 345.0f);
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时2.5秒");
  EXPECT_TRUE(s.InputsEnabled());
  EXPECT_FALSE(s.logic.IsRunning());
}

TEST(WindowLogicTest, SecondPressInTheSameEventsStartsNoSecondRun) {
  FakeWorld world;
  world.ranges = 345;
  Scene s(world);
  // The first press stops the run; the second finds "开始" and takes the start branch inside
  // the run. The file services would let it through (a file held open can be removed here):
  // only the guard stops it.
  s.view.events.push_back([&] { s.logic.OperationClick(); });
  // Events of one batch run in the order they were queued, so the obstacle is gone exactly between
  // the two presses and the second one meets the guard alone.
  s.view.events.push_back([&] { world.target_held = false; });
  s.view.events.push_back([&] { s.logic.OperationClick(); });
  s.logic.OperationClick();
  EXPECT_EQ(world.runs, 1);
  // The guard refuses before the removal, so the target of the run in progress is left alone.
  EXPECT_TRUE(world.removed.empty());
  EXPECT_EQ(world.ranges_done, 1);
  EXPECT_EQ(s.logic.Caption(), "开始");
  EXPECT_FALSE(s.logic.IsRunning());
  // Once the run is over, a press starts a new one.
  s.logic.OperationClick();
  EXPECT_EQ(world.runs, 2);
}

TEST(WindowLogicTest, AboutDuringARunWaitsAndTheRunGoesOn) {
  FakeWorld world;
  world.ranges = 4;
  Scene s(world);
  bool running_while_shown = false;
  world.after_range = [&](int done) {
    // Queued from the first range, so the click is handled when the run processes events, with
    // ranges still to come.
    if (done == 1) s.view.events.push_back([&] { s.logic.AboutClick(); });
  };
  s.view.while_message_shown = [&] {
    // Has to be read while the box is open; after the press the run is over, and both conditions
    // would be false.
    running_while_shown = s.logic.IsRunning() && s.logic.Caption() == "停止";
  };
  s.logic.OperationClick();
  ASSERT_EQ(s.view.messages.size(), 1u);
  EXPECT_EQ(s.view.messages[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(s.view.messages[0].title, "Velmora");
  EXPECT_TRUE(running_while_shown);
  EXPECT_EQ(world.ranges_done, 4);
  EXPECT_EQ(world.runs, 1);
  EXPECT_EQ(s.view.texts[Control::kBarState], "4 / 4");
}

TEST(WindowLogicTest, AboutBoxShowsItsSixLines) {
  FakeWorld world;
  Scene s(world);
  s.logic.AboutClick();
  ASSERT_EQ(s.view.messages.size(), 1u);
  EXPECT_EQ(s.view.messages[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(s.view.messages[0].title, "Velmora");
  EXPECT_EQ(s.view.messages[0].text,
            "Velmora小工具\r\n"
            "\r\n"
            "开 发 者：Quorvex工程项目开发团队\r\n"
            "项 目 号：4729k13d\r\n"
            "主\u3000\u3000页\uFF1AQuorvel\r\n"
            "\u3000\u3000\u3000\u3000\u3000http://www.quorvel.com");
  // The box is the only thing About causes: no text and no control changes.
  EXPECT_EQ(s.view.log, std::vector<std::string>{"message Velmora"});
}

TEST(WindowLogicTest, ClosingDuringARunStopsThenCloses) {
  FakeWorld world;
  world.ranges = 345;
  Scene s(world);
  // Both flags start with the value that fails the test, so an event or a close that never comes
  // cannot pass unnoticed.
  bool close_now = true;
  bool running_at_close = true;
  // The answer says whether the view may close now. During a run it is false, the run is asked to
  // stop, and the logic calls Close itself once the run is over.
  s.view.events.push_back([&] { close_now = s.logic.CloseRequested(); });
  s.view.on_close = [&] { running_at_close = s.logic.IsRunning(); };
  s.logic.OperationClick();
  EXPECT_FALSE(close_now) << "the window waits for the run";
  EXPECT_EQ(world.ranges_done, 1);
  EXPECT_EQ(s.view.closes, 1);
  EXPECT_FALSE(running_at_close);
  // Closed last: after the completion text and the idle state.
  const std::vector<std::string> end = s.view.LogFrom("text BarText 完成");
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), "close");
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时2.5秒");

  // Idle again: a close request is granted at once, and the logic closes nothing itself.
  EXPECT_TRUE(s.logic.CloseRequested());
  EXPECT_EQ(s.view.closes, 1);
}

TEST(WindowLogicTest, ClosingWhenIdleIsGrantedAtOnce) {
  FakeWorld world;
  Scene s(world);
  EXPECT_TRUE(s.logic.CloseRequested());
  // The view that asked does the closing when the answer is true, so the logic must not call Close
  // as well.
  EXPECT_EQ(s.view.closes, 0);
  EXPECT_TRUE(s.view.log.empty());
  EXPECT_EQ(world.runs, 0);
}

TEST(WindowLogicTest, FailedRunShowsTheBoxThenTheTimeThenIdle) {
  velmora::testing::TempFolder folder("velmora-window-logic");
  const std::string source = folder.File("source.dat");
  velmora::testing::WriteFile(folder.path() / "source.dat", "not read: the target cannot be made");
  FakeView view;
  WindowLogic logic(view);  // the real run and the real file services
  logic.Load();
  view.texts[Control::kPathOri] = source;
  // The folder does not exist. No old target is found there, so the start is not refused and the
  // failure happens inside the run, when the target cannot be made.
  view.texts[Control::kPathTarget] = folder.File("no folder/x.mdb");
  view.separator = ",";
  logic.OperationClick();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(view.messages[0].title, "不好意思，出错了！");
  EXPECT_EQ(
      view.messages[0].text,
      "遇到不明出错情况，请检查如下项目：\r\n"
      "1、原IP数据库是否正常并且当前用户有权访问；\r\n"
      "2、目标数据库所在位置是否有足够空间且当前用户有权读写；\r\n"
      "3、本机Access是否已经正常安装且使用正常(其实装不装都没所谓，关键是数据库引擎正不正常)。");
  // The box, then the completion text, then the idle state; no range was reached.
  const std::vector<std::string> end = view.LogFrom("message");
  // The box, the completion text and the five entries of kRestored make 7. An assertion, because
  // the lines below index into the list.
  ASSERT_EQ(end.size(), 7u);
  EXPECT_EQ(end[0], "message 不好意思，出错了！");
  // The time is really measured and differs from run to run, so only the words around the number
  // are compared.
  EXPECT_EQ(end[1].rfind("text BarText 完成！耗时", 0), 0u) << end[1];
  // The closing character takes three bytes in UTF-8, hence the 3.
  EXPECT_EQ(end[1].substr(end[1].size() - 3), "秒");
  EXPECT_EQ(std::vector<std::string>(end.begin() + 2, end.end()), kRestored);
  EXPECT_EQ(view.texts[Control::kBarState], "");
  // Still the width from Load, because no progress was reported before the failure.
  EXPECT_EQ(view.fill, 1.0f);
  EXPECT_FALSE(logic.IsRunning());
  // The run does not create a missing folder for its target.
  EXPECT_FALSE(fs::exists(folder.path() / "no folder"));
}

TEST(WindowLogicTest, FailureBoxShowsOverTheRangeWhereTheRunEnded) {
  FakeWorld world;
  WindowServices services = world.Services();
  services.convert_database = [](RunHost& host, ReadingState&, PreparedTarget) {
    // The ninth range within the first one's tick: no repaint is due for it.
    host.ShowProgress(8, 10);
    host.ProcessEvents();
    host.ShowProgress(9, 10);
    host.ProcessEvents();
    host.ShowFailureMessage(kFailureTitle, kFailureText, "the tenth range is broken");
    host.ShowCompletion(3.0f);
    host.RestoreControls();
  };
  Scene s(services);
  s.view.tick_step = 0;
  s.logic.OperationClick();
  const std::vector<std::string> end = s.view.LogFrom("text BarState 9");
  ASSERT_GE(end.size(), 3u);
  EXPECT_EQ(end[0], "text BarState 9 / 10");
  EXPECT_EQ(end[1], "fill");
  EXPECT_EQ(end[2], "message 不好意思，出错了！");
  EXPECT_EQ(s.view.fill, 225.0f);
  ASSERT_EQ(s.view.messages.size(), 1u);
  EXPECT_EQ(s.view.messages[0].text.find("tenth"), std::string::npos) << "the cause is not shown";
}

TEST(WindowLogicTest, RunThatCannotMakeItsObjectsIsReportedAndLeavesTheWindowIdle) {
  FakeWorld world;
  WindowServices services = world.Services();
  services.convert_database = [](RunHost&, ReadingState&, PreparedTarget) {
    throw std::runtime_error("the database engine cannot be loaded");
  };
  Scene s(services);
  s.logic.OperationClick();
  // Idle first, so that the window behind the box already reads "开始".
  std::vector<std::string> expected = kRestored;
  expected.push_back("message Velmora");
  EXPECT_EQ(s.view.LogFrom("enable"), expected);
  ASSERT_EQ(s.view.messages.size(), 1u);
  EXPECT_EQ(s.view.messages[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(s.view.messages[0].text, "the database engine cannot be loaded");
  EXPECT_FALSE(s.logic.IsRunning());
  EXPECT_TRUE(s.InputsEnabled());
}

TEST(WindowLogicTest, CounterTextAndSinglePrecisionFill) {
  struct Case {
    std::int32_t done;
    std::int32_t total;
    const char* counter;
    float width;
  };
  // The width is done × 250 / total in single precision: 12 × 250 / 345 gives 8.695652. Past
  // 16777216 not all integers fit a float: 16777217 becomes 16777216 and 16777219 becomes
  // 16777220, which gives 249.99994, where exact arithmetic would give 249.99997. The last row
  // shows that a negative count is not clamped.
  const Case cases[] = {
      {12, 345, "12 / 345", 8.695652f},
      {345, 345, "345 / 345", 250.0f},
      {1, 1000000, "1 / 1000000", 0.00025f},
      {9, 10, "9 / 10", 225.0f},
      {1, 3, "1 / 3", 83.333336f},
      // 2147483647 becomes 2147483648 in single precision, on both sides.
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
       "2147483647 / 2147483647", 250.0f},
      // Past the largest exact float: done × 250 is rounded before the division.
      {16777217, 16777219, "16777217 / 16777219", 249.999939f},
      {-3, 7, "-3 / 7", -107.14286f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    FakeWorld world;
    Scene s(world);
    s.logic.ShowProgress(c.done, c.total);
    // Exact: the single-precision quotient, not a double rounded at the end.
    EXPECT_EQ(s.logic.FillWidth(), c.width);
    // ShowProgress by itself leaves the view alone. Restoring the controls shows whatever progress
    // is waiting, so these two entries come before those of the inputs.
    s.logic.RestoreControls();
    EXPECT_EQ(s.view.texts[Control::kBarState], c.counter);
    EXPECT_EQ(s.view.fill, c.width);
    // The caption is set before the width.
    EXPECT_EQ(s.view.log.at(0), std::string("text BarState ") + c.counter);
    EXPECT_EQ(s.view.log.at(1), "fill");
  }
}

TEST(WindowLogicTest, ProgressWithNoTotalFailsAfterSettingTheCounter) {
  FakeWorld world;
  Scene s(world);
  // The counter text is recorded before the zero total is rejected, so the two displays part here:
  // the counter moves on to 0 / 0 while the width keeps the 1 from Load.
  EXPECT_THROW(s.logic.ShowProgress(0, 0), std::domain_error);
  EXPECT_EQ(s.logic.FillWidth(), 1.0f);
  // The waiting counter can still be shown after the exception, together with the old width.
  s.logic.RestoreControls();
  EXPECT_EQ(s.view.texts[Control::kBarState], "0 / 0");
  EXPECT_EQ(s.view.fill, 1.0f);
}

TEST(WindowLogicTest, RunAsksForEventsWhenTheTickMovesAndRepaintsOncePerFrame) {
  FakeWorld world;
  Scene s(world);  // 60 hertz: a frame every 16 ms
  s.view.tick = 1000;
  s.view.tick_step = 0;
  auto range = [&](std::int32_t done, std::uint64_t tick) {
    s.view.tick = tick;
    s.logic.ShowProgress(done, 100);
    s.logic.ProcessEvents();
  };
  range(1, 1000);
  EXPECT_EQ(s.view.event_processings, 1) << "the first range processes events";
  EXPECT_EQ(s.view.log, (std::vector<std::string>{"text BarState 1 / 100", "fill"}));
  range(2, 1000);
  range(3, 1000);
  EXPECT_EQ(s.view.event_processings, 1) << "not again within the same tick";
  range(4, 1001);
  EXPECT_EQ(s.view.event_processings, 2);
  EXPECT_EQ(s.view.log.size(), 2u) << "nothing shown within the frame";
  range(5, 1016);
  EXPECT_EQ(s.view.event_processings, 3);
  EXPECT_EQ(s.view.log, (std::vector<std::string>{"text BarState 1 / 100", "fill",
                                                  "text BarState 5 / 100", "fill"}));
  EXPECT_EQ(s.view.fill, 12.5f);
  // Nothing new to show: nothing is set.
  s.view.tick = 1040;
  s.logic.ProcessEvents();
  EXPECT_EQ(s.view.log.size(), 4u);

  // The final state shows before the window is idle, due or not.
  s.view.log.clear();
  range(100, 1041);
  s.logic.ShowCompletion(2.5f);
  EXPECT_EQ(s.view.log, (std::vector<std::string>{"text BarState 100 / 100", "fill",
                                                  "text BarText 完成！耗时2.5秒"}));
  s.view.log.clear();
  s.logic.ShowProgress(7, 9);
  s.logic.RestoreControls();
  EXPECT_EQ(s.view.log.at(0), "text BarState 7 / 9");

  // Once idle again, the next run's first range processes events and repaints, in the very
  // tick the last one did.
  s.view.log.clear();
  const int before = s.view.event_processings;
  range(1, 1041);
  EXPECT_EQ(s.view.event_processings, before + 1);
  EXPECT_EQ(s.view.log, (std::vector<std::string>{"text BarState 1 / 100", "fill"}));
}

TEST(WindowLogicTest, CompletionTextAndRestoreTouchOnlyTheirOwn) {
  FakeWorld world;
  Scene s(world);
  s.logic.ShowProgress(1, 345);
  s.view.separator = ",";
  // The separator is asked of the view again for each text, so a change between two calls takes
  // effect at once. This call also brings out the waiting 1 / 345.
  s.logic.ShowCompletion(2.5f);
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时2,5秒");
  s.view.separator = ".";
  // A whole number is written without a separator and without decimals.
  s.logic.ShowCompletion(0.0f);
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时0秒");
  s.view.separator = ",";
  s.logic.ShowCompletion(-3.25f);  // a run that passed midnight
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时-3,25秒");

  s.view.log.clear();
  s.logic.RestoreControls();
  // The progress was shown by the first ShowCompletion, so nothing of it is repeated here, and the
  // completion text is not touched.
  EXPECT_EQ(s.view.log, kRestored);
  EXPECT_EQ(s.view.texts[Control::kBarState], "1 / 345");
  // 1 × 250 / 345 in single precision.
  EXPECT_EQ(s.view.fill, 0.724637687f);
  EXPECT_EQ(s.view.texts[Control::kBarText], "完成！耗时-3,25秒");
}

TEST(WindowLogicTest, SingleTextFollowsTheDefaultTextOfASingle) {
  struct Case {
    float value;
    const char* separator;
    const char* text;
  };
  // At most seven significant digits are kept: a third becomes 0.3333333, and 12345678 is rounded
  // to 12345680, with a zero to hold the place. Negative zero loses its sign. The separator
  // replaces the point only where there is one, so infinities and NaN do not contain it.
  const Case cases[] = {
      {2.5f, ".", "2.5"},
      {0.0f, ".", "0"},
      {-0.0f, ".", "0"},
      {1.0f / 3.0f, ".", "0.3333333"},
      {12.0f, ".", "12"},
      {-1.5f, ".", "-1.5"},
      {12345.67f, ".", "12345.67"},
      {99999.99f, ".", "99999.99"},
      {-86399.5f, ".", "-86399.5"},
      {54321.5f, ".", "54321.5"},  // no grouping
      {2.5f, ",", "2,5"},
      {1.0f / 3.0f, ",", "0,3333333"},
      {12345.67f, ",", "12345,67"},
      {-3.25f, ",", "-3,25"},
      {2.5f, "\u066B", "2\u066B5"},  // a separator of more than one byte
      // Values that the short form would give an exponent are written out instead.
      {0.00001f, ".", "0.00001"},
      {-0.000012345678f, ".", "-0.00001234568"},
      {12345678.0f, ".", "12345680"},
      {1.0e7f, ".", "10000000"},
      {std::numeric_limits<float>::infinity(), ".", "inf"},
      {-std::numeric_limits<float>::infinity(), ".", "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), ",", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleText(c.value, c.separator), c.text) << c.text;
  }
}

// Descriptions and patterns alternate, separated by a bar: the source filter has two such pairs,
// the target filter one.
const char kSourceFilter[] = "IP数据库(*.dat)|*.dat|所有文件(*.*)|*.*";
const char kTargetFilter[] = "Access数据库(*.mdb)|*.mdb";

TEST(WindowLogicTest, SourceChooserSettingsChoiceAndCancel) {
  FakeWorld world;
  Scene s(world);
  s.view.texts[Control::kPathOri] = "typed by hand";
  // The empty middle answer is a cancel between two choices, so the test also shows that a cancel
  // does not spoil the next dialog.
  s.view.answers = {"/tmp/a b/源.dat", "", "/tmp/second.dat"};
  s.logic.OpenDiag1Click();
  EXPECT_EQ(s.view.texts[Control::kPathOri], "/tmp/a b/源.dat");
  s.logic.OpenDiag1Click();  // cancelled
  EXPECT_EQ(s.view.texts[Control::kPathOri], "/tmp/a b/源.dat");
  s.logic.OpenDiag1Click();
  EXPECT_EQ(s.view.texts[Control::kPathOri], "/tmp/second.dat");
  // The source chooser writes to its own box only.
  EXPECT_EQ(s.view.texts[Control::kPathTarget], kTarget);
  ASSERT_EQ(s.view.dialogs.size(), 3u);
  for (const FileDialogRequest& request : s.view.dialogs) {
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::kOpen);
    EXPECT_EQ(request.default_ext, ".dat");
    EXPECT_EQ(request.filter, kSourceFilter);
    EXPECT_EQ(request.title, "请选择IP数据库");
    EXPECT_EQ(request.file_name, "") << "never the previous choice nor the box's text";
  }
}

TEST(WindowLogicTest, TargetChooserSettingsChoiceAndCancel) {
  FakeWorld world;
  Scene s(world);
  // Two answers for three dialogs: the third finds none left and counts as cancelled.
  s.view.answers = {"/tmp/source.dat", "/tmp/out.mdb"};
  // The source chooser first: none of its settings carries over.
  s.logic.OpenDiag1Click();
  s.logic.OpenDiag2Click();
  EXPECT_EQ(s.view.texts[Control::kPathTarget], "/tmp/out.mdb");
  s.logic.OpenDiag2Click();  // cancelled
  EXPECT_EQ(s.view.texts[Control::kPathTarget], "/tmp/out.mdb");
  ASSERT_EQ(s.view.dialogs.size(), 3u);
  // Starts at 1 because the first recorded request belongs to the source chooser.
  for (std::size_t i = 1; i < 3; ++i) {
    const FileDialogRequest& request = s.view.dialogs[i];
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::kSave);
    EXPECT_EQ(request.default_ext, ".mdb");
    EXPECT_EQ(request.filter, kTargetFilter);
    EXPECT_EQ(request.title, "请指定需要保存到的路径与文件名");
    EXPECT_EQ(request.file_name, "");
  }
}

TEST(WindowLogicTest, CancelLeavesEitherBoxUnchanged) {
  for (const bool source : {true, false}) {
    const Control box = source ? Control::kPathOri : Control::kPathTarget;
    // Both an empty and a filled box are tried: a cancel returns an empty string, which must not
    // be written to the box as if it were a chosen path.
    for (const char* before : {"", "/typed/by hand.dat"}) {
      SCOPED_TRACE(std::string(Name(box)) + " holding '" + before + "'");
      FakeWorld world;
      Scene s(world);
      s.view.texts[box] = before;
      if (source) {
        s.logic.OpenDiag1Click();
      } else {
        s.logic.OpenDiag2Click();
      }
      EXPECT_EQ(s.view.texts[box], before);
      // The log holds the dialog alone, so the box was not even rewritten with its old text, which
      // the comparison of the texts could not show.
      EXPECT_EQ(s.view.log, std::vector<std::string>{"dialog"});
    }
  }
}

// A path typed or pasted in quotes, as Explorer's "Copy as path" gives it, is the path inside
// them on Windows, where '"' cannot be part of a name; elsewhere it is a name like any other.
TEST(WindowLogicTest, PathsInQuotesAreTakenWithoutThemOnWindowsOnly) {
#ifdef _WIN32
  const bool windows = true;
#else
  const bool windows = false;
#endif
  const std::string source = "/data/源 ip.dat";
  const std::string target = "/data/目标.mdb";
  const std::string quoted_source = "\"" + source + "\"";
  const std::string quoted_target = "\"" + target + "\"";
  FakeWorld world;
  std::vector<std::string> tested;
  WindowServices services = world.Services();
  const auto start = services.start;
  services.start = [&](const std::string& source_path, const std::string& target_path) {
    tested.push_back(source_path);
    return start(source_path, target_path);
  };
  Scene s(services);
  s.view.texts[Control::kPathOri] = quoted_source;
  s.view.texts[Control::kPathTarget] = quoted_target;
  s.logic.OperationClick();
  ASSERT_EQ(world.runs, 1);
  EXPECT_EQ(tested, std::vector<std::string>{windows ? source : quoted_source});
  EXPECT_EQ(world.run_source, windows ? source : quoted_source);
  EXPECT_EQ(world.run_target, windows ? target : quoted_target);
  EXPECT_EQ(s.view.texts[Control::kPathOri], quoted_source) << "the box keeps what was typed";

  s.logic.FileDropped(Control::kPathTarget, quoted_target);
  EXPECT_EQ(s.view.texts[Control::kPathTarget], windows ? target : quoted_target);
}

// Where each chooser's dialog opens, with real folders: the folder of the path in its box,
// else the folder last chosen (in either chooser), else the user's documents; never the
// program's own folder, nor the current one that a relative path would mean.
TEST(WindowLogicTest, ChoosersOpenInTheBoxsFolderElseTheLastChosenElseDocuments) {
  velmora::testing::TempFolder folder("velmora-window-choosers");
  const std::string data = folder.File("数据");
  const std::string chosen = folder.File("chosen");
  const std::string missing = folder.File("missing");
  fs::create_directories(velmora::testing::FsPath(data));
  fs::create_directories(velmora::testing::FsPath(chosen));
  const std::string documents = platform::DocumentsFolder();
  const std::string program = platform::ProgramFolder();
  const std::string sep(1, platform::PathSeparator());
  ASSERT_FALSE(documents.empty());
  ASSERT_NE(documents, program);

  struct Case {
    const char* what;
    std::string box;
    bool chosen_before;  // a path in `chosen` was chosen earlier in this run
    std::string folder;
  };
  const Case cases[] = {
      {"a file's folder", data + sep + "ip.dat", true, data},
      {"a folder itself", data, true, data},
      {"the box's folder before the last chosen", data + sep + "new.mdb", true, data},
      {"a missing folder: the last chosen", missing + sep + "ip.dat", true, chosen},
      {"an empty box: the last chosen", "", true, chosen},
      {"nothing chosen yet: documents", missing + sep + "ip.dat", false, documents},
      {"a relative path: not the current folder", "ip.dat", false, documents},
      {"the program's folder: never", program + sep + "ip.dat", false, documents},
      {"the program's folder itself: never", program, true, chosen},
#ifdef _WIN32
      {"a path in quotes", "\"" + data + sep + "ip.dat\"", false, data},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool source_chooser : {true, false}) {
      FakeWorld world;
      Scene s(world);
      const Control box = source_chooser ? Control::kPathOri : Control::kPathTarget;
      if (c.chosen_before) {
        // Chosen in the other chooser: both share the last folder.
        s.view.answers = {chosen + sep + "earlier.dat"};
        if (source_chooser) {
          s.logic.OpenDiag2Click();
        } else {
          s.logic.OpenDiag1Click();
        }
      }
      s.view.texts[box] = c.box;
      if (source_chooser) {
        s.logic.OpenDiag1Click();
      } else {
        s.logic.OpenDiag2Click();
      }
      ASSERT_FALSE(s.view.dialogs.empty());
      EXPECT_EQ(s.view.dialogs.back().folder, c.folder);
      EXPECT_EQ(s.view.dialogs.back().file_name, "") << "the name starts empty all the same";
      EXPECT_EQ(s.view.texts[box], c.box) << "a cancel leaves the box as it was";
    }
  }

  // The last chosen folder is looked at again at each show: once gone, documents.
  FakeWorld world;
  Scene s(world);
  fs::create_directories(folder.path() / "gone");
  s.view.answers = {folder.File("gone") + sep + "x.dat"};
  s.logic.OpenDiag1Click();
  fs::remove(folder.path() / "gone");
  s.view.texts[Control::kPathOri] = "";
  s.logic.OpenDiag1Click();
  EXPECT_EQ(s.view.dialogs.back().folder, documents);
}

TEST(WindowLogicTest, ChoosersAndDropsDoNothingDuringARun) {
  FakeWorld world;
  world.ranges = 2;
  Scene s(world);
  // Answers are ready, so a chooser that did open would change a box and be noticed twice, by the
  // dialog count and by the paths.
  s.view.answers = {"/tmp/chosen.dat", "/tmp/chosen.mdb"};
  // Handled while the run processes events. FakeView does not hold back calls for disabled
  // controls as a toolkit would, so it is the logic itself that has to ignore them.
  s.view.events.push_back([&] {
    s.logic.OpenDiag1Click();
    s.logic.OpenDiag2Click();
    s.logic.FileDropped(Control::kPathOri, "/tmp/dropped.dat");
    s.logic.FileDropped(Control::kPathTarget, "/tmp/dropped.mdb");
  });
  s.logic.OperationClick();
  EXPECT_TRUE(s.view.dialogs.empty());
  EXPECT_EQ(s.view.texts[Control::kPathOri], kSource);
  EXPECT_EQ(s.view.texts[Control::kPathTarget], kTarget);
}

TEST(WindowLogicTest, DropsFillOnlyThePathBoxes) {
  FakeWorld world;
  Scene s(world);
  s.logic.FileDropped(Control::kPathOri, "/tmp/dropped 源.dat");
  s.logic.FileDropped(Control::kPathTarget, "/tmp/dropped.mdb");
  EXPECT_EQ(s.view.texts[Control::kPathOri], "/tmp/dropped 源.dat");
  EXPECT_EQ(s.view.texts[Control::kPathTarget], "/tmp/dropped.mdb");
  s.view.log.clear();
  // The six controls that are not path boxes. A drop on one of them is ignored without any call to
  // the view, so it does not end up in a neighbouring box either.
  for (Control other : {Control::kOpenDiag1, Control::kOpenDiag2, Control::kOperation,
                        Control::kAbout, Control::kBarState, Control::kBarText}) {
    s.logic.FileDropped(other, "/tmp/elsewhere.dat");
  }
  EXPECT_TRUE(s.view.log.empty());
}

}  // namespace
}  // namespace velmora::app
