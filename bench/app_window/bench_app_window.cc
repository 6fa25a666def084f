// What the window adds to a conversion: the same source converted by ConvertDatabase with a
// host that shows nothing and processes no events (the headless run), and from the Click of
// Operation in the window IPMain, shown, with its counter, fill and event processing once per
// range. Each figure is the median wall time of --runs runs; the target is removed before
// each, outside the timing.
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
#include "bench/common/median.h"
#include "bench/common/window_run.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalSecondsOverHeadless = 0.6;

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

  std::vector<double> headless;
  for (int run = 0; run < runs; ++run) {
    headless.push_back(velmora::bench::HeadlessRunSeconds(source, target));
  }

  velmora::app::IPMain window;
  window.findChild<QLineEdit*>(QStringLiteral("PathOri"))->setText(QString::fromStdString(source));
  window.findChild<QLineEdit*>(QStringLiteral("PathTarget"))
      ->setText(QString::fromStdString(target));
  window.CenterOnScreen();
  window.show();
  QCoreApplication::processEvents();
  std::vector<double> windowed;
  for (int run = 0; run < runs; ++run) {
    velmora::bench::RemoveTarget(target);
    QCoreApplication::processEvents();
    const Clock::time_point start = Clock::now();
    window.Logic().OperationClick();
    windowed.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }

  const double h = velmora::bench::Median(headless);
  const double w = velmora::bench::Median(windowed);
  std::printf("platform  %s, %lld ranges, median of %d runs\n",
              qPrintable(QGuiApplication::platformName()), static_cast<long long>(ranges), runs);
  std::printf("headless  %.3f s\n", h);
  std::printf("window    %.3f s  (+%.3f s, %.2f us per range)\n", w, w - h,
              (w - h) * 1e6 / static_cast<double>(ranges));
  std::printf("verdict   %s: the window adds at most %.1f s\n",
              w - h <= kGoalSecondsOverHeadless ? "met" : "MISSED", kGoalSecondsOverHeadless);
  std::filesystem::remove_all(work);
  return 0;
}
