// What the Qt window adds to a conversion, measured side by side with velmora-convert: the same
// source converted by velmora-convert as a process, from its start to its end, and from the
// Click of Operation in the window IPMain, shown, with its counter, fill and event processing
// as the run paces them; the two alternate run by run. The headless run (ConvertDatabase with
// a host that shows nothing and processes no events) is the run's own cost. Each figure is the
// median of --runs runs with the least and the most; the target is removed before each, outside
// the timing.
//
//   bench_app_window [--ranges N] [--runs N]     (default: 600000 ranges, 5 runs)
//
// The platform is the one Qt picks (QT_QPA_PLATFORM): offscreen, or xcb under an X server.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/qt/event_dispatcher.h"
#include "app/qt/ipmain.h"
#include "bench/common/window_run.h"
#include "platform/files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalSecondsOverConvert = 0.1;

// velmora-convert as a process, from its start to its end, its output left unread.
double ConvertAsProcess(const std::string& source, const std::string& target) {
  const std::string program = velmora::platform::ProgramFolder() + "/velmora-convert";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string source_argument = source;
  std::string target_argument = target;
  std::string program_argument = program;
  char* argv[] = {program_argument.data(), source_argument.data(), target_argument.data(), nullptr};
  pid_t child = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_app_window: velmora-convert failed\n");
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::app::UsePlainEventDispatcher();  // as the program does
  QApplication application(argc, argv);
  const auto [runs, ranges] = velmora::bench::ParseWindowRunOptions(argc, argv);

  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("velmora-bench-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string source = (work / "source.dat").string();
  const std::string target = (work / "target.mdb").string();
  velmora::bench::WriteGeneratedSource(source, ranges);

  velmora::app::IPMain window;
  window.findChild<QLineEdit*>(QStringLiteral("PathOri"))->setText(QString::fromStdString(source));
  window.findChild<QLineEdit*>(QStringLiteral("PathTarget"))
      ->setText(QString::fromStdString(target));
  window.CenterOnScreen();
  window.show();
  QCoreApplication::processEvents();

  std::vector<double> as_process;
  std::vector<double> windowed;
  std::vector<double> differences;
  std::vector<double> headless;
  for (int run = 0; run < runs; ++run) {
    velmora::bench::RemoveTarget(target);
    as_process.push_back(ConvertAsProcess(source, target));
    velmora::bench::RemoveTarget(target);
    QCoreApplication::processEvents();
    const Clock::time_point start = Clock::now();
    window.Logic().OperationClick();
    windowed.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    differences.push_back(windowed.back() - as_process.back());
    headless.push_back(velmora::bench::HeadlessRunSeconds(source, target));
  }

  using velmora::bench::TimingOf;
  using velmora::bench::TimingText;
  const velmora::bench::Timing difference = TimingOf(differences);
  std::printf("platform         %s, %lld ranges, median (least-most) of %d runs\n",
              qPrintable(QGuiApplication::platformName()), static_cast<long long>(ranges), runs);
  std::printf("velmora-convert  %s  (the process, from its start to its end)\n",
              TimingText(TimingOf(as_process)).c_str());
  std::printf("window           %s  (from the click to the end of the run)\n",
              TimingText(TimingOf(windowed)).c_str());
  std::printf(
      "difference       %+.3f s (%+.3f to %+.3f)  (window minus velmora-convert, run by run)\n",
      difference.median, difference.least, difference.most);
  std::printf("headless run     %s  (the run's own cost)\n",
              TimingText(TimingOf(headless)).c_str());
  std::printf("verdict          %s: the window stays within %.1f s of velmora-convert\n",
              difference.median <= kGoalSecondsOverConvert ? "met" : "MISSED",
              kGoalSecondsOverConvert);
  std::filesystem::remove_all(work);
  return 0;
}
