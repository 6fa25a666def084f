// The conversion run: one call converts the source named by the host into the target named
// by the host, which a start has prepared, and returns when it has completed, been stopped or
// failed. No failure passes out of it; every way out ends with the completion text, the
// start's hold let go and the host back at idle.
#pragma once

#include <functional>
#include <string>

#include "convert/fill_blank_location.h"
#include "convert/run_host.h"
#include "convert/start.h"
#include "source/reading_state.h"

namespace velmora {

// The fixed failure box: its title, and its four lines joined by CR LF.
inline constexpr char kFailureTitle[] = "不好意思，出错了！";
inline constexpr char kFailureText[] =
    "遇到不明出错情况，请检查如下项目：\r\n"
    "1、原IP数据库是否正常并且当前用户有权访问；\r\n"
    "2、目标数据库所在位置是否有足够空间且当前用户有权读写；\r\n"
    "3、本机Access是否已经正常安装且使用正常(其实装不装都没所谓，关键是数据库引擎正不正常)。";

// The caption of Operation while idle; reading it after the event processing means Stop.
inline constexpr char kStartCaption[] = "开始";
// The caption of Operation while a run is in progress.
inline constexpr char kStopCaption[] = "停止";

// What the run takes from its surroundings; tests replace any of them.
struct RunServices {
  // The template; empty means the one beside the program.
  std::string template_path;
  // A monotonic clock in seconds, for the elapsed time; empty means the steady clock.
  std::function<double()> monotonic_seconds;
  // The filler's seeded draw; empty means ClockSeededDraw.
  BlankDraw draw;
};

// target is what StartConversion prepared for the host's target path; its hold is handed to
// the run's connection and let go of when the run ends.
void ConvertDatabase(RunHost& host, ReadingState& state, PreparedTarget target,
                     const RunServices& services = {});

}  // namespace velmora
