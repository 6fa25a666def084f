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

  velmora::bench::SideBySide times;
  for (int run = 0; run < runs; ++run) {
    velmora::bench::RemoveTarget(target);
    times.convert.push_back(ConvertAsProcess(source, target));
    velmora::bench::RemoveTarget(target);
    QCoreApplication::processEvents();
    const Clock::time_point start = Clock::now();
    window.Logic().OperationClick();
    times.window.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    times.headless.push_back(velmora::bench::HeadlessRunSeconds(source, target));
  }

  std::printf("platform %s, %lld ranges\n", qPrintable(QGuiApplication::platformName()),
              static_cast<long long>(ranges));
  velmora::bench::ReportSideBySide("velmora-convert", times);
  std::filesystem::remove_all(work);
  return 0;
}
