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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/event_dispatcher.h"
#include "app/ipmain.h"
#include "bench/common/median.h"
#include "convert/convert_database.h"
#include "tools/gensource/generator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalSecondsOverHeadless = 0.6;
constexpr int kDefaultRuns = 5;
constexpr std::int64_t kDefaultRanges = 600000;

// A host that shows nothing: the run's own cost and nothing more.
class HeadlessHost : public velmora::RunHost {
 public:
  HeadlessHost(std::string source, std::string target)
      : source_(std::move(source)), target_(std::move(target)) {}
  std::string SourcePath() override { return source_; }
  std::string TargetPath() override { return target_; }
  std::string OperationCaption() override { return "停止"; }
  void ShowProgress(std::int32_t done, std::int32_t) override { done_ = done; }
  void ShowCompletion(float) override {}
  void RestoreControls() override {}
  void ProcessEvents() override {}
  void ShowFailureMessage(const std::string&, const std::string&,
                          const std::string& cause) override {
    std::fprintf(stderr, "bench_app_window: the run failed: %s\n", cause.c_str());
    std::exit(1);
  }
  std::int32_t Done() const { return done_; }

 private:
  std::string source_;
  std::string target_;
  std::int32_t done_ = 0;
};

void RemoveTarget(const std::string& target) {
  std::filesystem::remove(target);
  std::filesystem::remove(target.substr(0, target.size() - 3) + "ldb");
}

}  // namespace

int main(int argc, char** argv) {
  velmora::app::UsePlainEventDispatcher();  // as the program does
  QApplication application(argc, argv);
  int runs = kDefaultRuns;
  std::int64_t ranges = kDefaultRanges;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--ranges") == 0) ranges = std::max(2, std::atoi(argv[i + 1]));
  }

  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("velmora-bench-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string source = (work / "source.dat").string();
  const std::string target = (work / "target.mdb").string();
  {
    velmora::gensource::Options options;
    options.ranges = ranges;
    const std::string bytes = velmora::gensource::GenerateSource(options);
    std::ofstream(source, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<double> headless;
  for (int run = 0; run < runs; ++run) {
    RemoveTarget(target);
    HeadlessHost host(source, target);
    velmora::ReadingState state;
    const Clock::time_point start = Clock::now();
    velmora::ConvertDatabase(host, state);
    headless.push_back(std::chrono::duration<double>(Clock::now() - start).count());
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
    RemoveTarget(target);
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
