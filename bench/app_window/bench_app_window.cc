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
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/qt/event_dispatcher.h"
#include "app/qt/ipmain.h"
#include "bench/common/process.h"
#include "bench/common/window_run.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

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

  const std::string convert = velmora::platform::ProgramFolder() + "/velmora-convert";
  velmora::bench::SideBySide times;
  for (int run = 0; run < runs; ++run) {
    velmora::bench::RemoveTarget(target);
    const velmora::bench::ProcessFigures converted =
        velmora::bench::RunTimed({convert, source, target});
    if (converted.exit_code != 0) {
      std::fprintf(stderr, "bench_app_window: velmora-convert exited with %d\n",
                   converted.exit_code);
      return 1;
    }
    times.convert.push_back(converted.seconds);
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
