// The window's own texts, exactly as the user sees them. Kept in one place so that the window
// and its tests agree character for character.
#pragma once

#include "convert/convert_database.h"

namespace velmora::app {

inline constexpr char kWindowCaption[] = "Velmora";

inline constexpr char kSourceLabel[] = "原IP数据库文件";
inline constexpr char kTargetLabel[] = "目标mdb数据库";
inline constexpr char kBrowseCaption[] = "浏览";
inline constexpr char kChooseCaption[] = "指定";
// Operation's two captions are the run's too: it reads the caption to learn of a Stop.
using velmora::kStartCaption;
using velmora::kStopCaption;
inline constexpr char kAboutCaption[] = "关于";

inline constexpr char kBrowseTip[] = "选定原IP数据库文件";
inline constexpr char kChooseTip[] = "指定要保存到的目标mdb数据库路径及文件名";
inline constexpr char kAboutTip[] = "开发者：Quorvel";

using velmora::kCompletionPrefix;
using velmora::kCompletionSuffix;
inline constexpr char kCounterSeparator[] = " / ";

// The two choosers.
inline constexpr char kSourceDefaultExt[] = ".dat";
inline constexpr char kSourceFilter[] = "IP数据库(*.dat)|*.dat|所有文件(*.*)|*.*";
inline constexpr char kSourceDialogTitle[] = "请选择IP数据库";
inline constexpr char kTargetDefaultExt[] = ".mdb";
inline constexpr char kTargetFilter[] = "Access数据库(*.mdb)|*.mdb";
inline constexpr char kTargetDialogTitle[] = "请指定需要保存到的路径与文件名";

// The About box: six lines joined by CR LF, none after the last. Lines 3 and 4 space their
// three characters with ordinary spaces, line 5 its two with two ideographic spaces (U+3000),
// line 6 starts with five ideographic spaces; every colon is the full-width one.
inline constexpr char kAboutTitle[] = "Velmora";
inline constexpr char kAboutText[] =
    "Velmora小工具\r\n"
    "\r\n"
    "开 发 者：Quorvex工程项目开发团队\r\n"
    "项 目 号：4729k13d\r\n"
    "主\u3000\u3000页：Quorvel\r\n"
    "\u3000\u3000\u3000\u3000\u3000http://www.quorvel.com";

}  // namespace velmora::app
