// The Windows face inside the test program, under wine: the design as the controls carry it
// (places, fonts, focus order, stacking, tooltips, styles), drops, a double click on "开始",
// the pacing of a run's event processing, and the resources the build puts into velmora.exe
// (the icon drawn from its picture, the manifest, the version).
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/icon_picture.h"
#include "app/texts.h"
#include "app/win32/control_ids.h"
#include "app/win32/file_dialog.h"
#include "app/win32/ipmain.h"
#include "app/win32/resource_ids.h"
#include "app/win32/wide.h"
#include "fake_world.h"
#include "platform/files.h"
#include "tests/app_win32/window_driver.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/mdb_oracle.h"

namespace velmora::app::win32 {
namespace {

namespace fs = std::filesystem;

constexpr LONG kNinePointsAt96Dpi = -12;
constexpr BYTE kGb2312 = 134;

struct Designed {
  int id;
  Bounds place;
  LONG weight;  // of the font; 0 for the bar's two blocks, which show no text
};

const Designed kDesign[] = {
    {kDBoriId, {10, 10, 85, 15}, FW_NORMAL},
    {kPathOriId, {100, 5, 190, 20}, FW_NORMAL},
    {kOpenDiag1Id, {295, 5, 50, 20}, FW_NORMAL},
    {kDBtargetId, {10, 35, 85, 15}, FW_NORMAL},
    {kPathTargetId, {100, 30, 190, 20}, FW_NORMAL},
    {kOpenDiag2Id, {295, 30, 50, 20}, FW_NORMAL},
    {kBarStateId, {5, 60, 250, 20}, FW_BOLD},
    {kBarBackId, {5, 80, 250, 15}, 0},
    {kBarForeId, {5, 80, 1, 15}, 0},
    {kBarTextId, {5, 80, 250, 15}, FW_BOLD},
    {kOperationId, {260, 70, 40, 25}, FW_BOLD},
    {kAboutId, {305, 70, 40, 25}, FW_NORMAL},
};

Bounds PlaceOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return Bounds{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string TextOf(HWND control) {
  wchar_t text[1024] = {};
  const int length = GetWindowTextW(control, text, static_cast<int>(std::size(text)));
  return Utf8(std::wstring_view(text, static_cast<std::size_t>(length)));
}

// Hands out every queued message, as the message loop would, until none is left.
void DispatchQueued() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A drop of files from the shell onto a window, as WM_DROPFILES carries it.
void DropFiles(HWND onto, const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  const HGLOBAL drop = GlobalAlloc(GHND, bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  GlobalUnlock(drop);
  // The receiver frees the drop with DragFinish.
  SendMessageW(onto, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(velmora::testing::Display().empty())
        << "no X display: scripts/test-windows.sh starts the X server these tests need";
  }
  HWND Control(int id) const { return GetDlgItem(window_.hwnd(), id); }
  // Makes the window idle, without taking the focus from anything on the screen.
  void Create() {
    ASSERT_TRUE(window_.Create(SW_SHOWNOACTIVATE));
    DispatchQueued();
  }
  // A click of the left button in the middle of Operation, queued as the mouse would queue it;
  // press is WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK for the second click of a double click.
  void QueueOperationClick(UINT press) {
    const LPARAM centre = MAKELPARAM(20, 12);
    PostMessageW(Control(kOperationId), press, MK_LBUTTON, centre);
    PostMessageW(Control(kOperationId), WM_LBUTTONUP, 0, centre);
  }
  // The idle window with a source named, whose run has three ranges: a run that got a click
  // late ends at its third range at the latest.
  void CreateReadyToStart() {
    world_.ranges = 3;
    ASSERT_NO_FATAL_FAILURE(Create());
    window_.SetText(Control::kPathOri, "source.dat");
  }

  app::testing::FakeWorld world_;
  IPMain window_{world_.Services()};
};

TEST_F(FaceTest, ControlsLieWhereDesignedInTheirFonts) {
  ASSERT_NO_FATAL_FAILURE(Create());
  RECT client{};
  GetClientRect(window_.hwnd(), &client);
  EXPECT_EQ(client.right, 350);
  EXPECT_EQ(client.bottom, 107);
  for (const Designed& control : kDesign) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    const HWND hwnd = Control(control.id);
    ASSERT_NE(hwnd, nullptr);
    const Bounds place = PlaceOf(hwnd);
    EXPECT_EQ(place.left, control.place.left);
    EXPECT_EQ(place.top, control.place.top);
    EXPECT_EQ(place.width, control.place.width);
    EXPECT_EQ(place.height, control.place.height);
    if (control.weight == 0) continue;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW description{};
    ASSERT_NE(GetObjectW(font, sizeof description, &description), 0);
    EXPECT_EQ(Utf8(description.lfFaceName), "宋体");
    EXPECT_EQ(description.lfHeight, kNinePointsAt96Dpi);
    EXPECT_EQ(description.lfCharSet, kGb2312);
    EXPECT_EQ(description.lfWeight, control.weight);
  }
}

// Moved to a monitor of another density, the window lays its design out again there: the
// places, the fonts and the fill, whose full width is the bar's at every density.
TEST_F(FaceTest, ANewDensityLaysTheWindowOutAgain) {
  ASSERT_NO_FATAL_FAILURE(Create());
  window_.SetFillWidth(250.0f);
  struct Density {
    UINT dpi;
    SIZE client;
    LONG font;
    std::vector<std::pair<int, Bounds>> places;
  };
  const Density densities[] = {
      {144,
       {525, 161},
       -18,
       {{kPathOriId, {150, 8, 285, 30}},
        {kOperationId, {390, 105, 60, 38}},
        {kBarBackId, {8, 120, 375, 23}},
        {kBarForeId, {8, 120, 375, 23}}}},
      {96,
       {350, 107},
       kNinePointsAt96Dpi,
       {{kPathOriId, {100, 5, 190, 20}},
        {kOperationId, {260, 70, 40, 25}},
        {kBarBackId, {5, 80, 250, 15}},
        {kBarForeId, {5, 80, 250, 15}}}},
  };
  for (const Density& density : densities) {
    SCOPED_TRACE(density.dpi);
    RECT suggested{40, 30, 640, 330};
    SendMessageW(window_.hwnd(), WM_DPICHANGED, MAKEWPARAM(density.dpi, density.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    EXPECT_EQ(client.right, density.client.cx);
    EXPECT_EQ(client.bottom, density.client.cy);
    RECT frame{};
    GetWindowRect(window_.hwnd(), &frame);
    EXPECT_EQ(frame.left, suggested.left) << "placed where the system suggests";
    EXPECT_EQ(frame.top, suggested.top);
    for (const auto& [id, designed] : density.places) {
      const Bounds place = PlaceOf(Control(id));
      EXPECT_EQ(place.left, designed.left) << id;
      EXPECT_EQ(place.top, designed.top) << id;
      EXPECT_EQ(place.width, designed.width) << id;
      EXPECT_EQ(place.height, designed.height) << id;
    }
    for (const int id : {kDBoriId, kPathOriId, kOperationId, kBarStateId, kAboutId}) {
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_EQ(font.lfHeight, density.font) << id;
    }
  }
}

TEST_F(FaceTest, TabWalksTheDesignedOrderAndLabelsTakeNoFocus) {
  ASSERT_NO_FATAL_FAILURE(Create());
  const int order[] = {kPathOriId,   kPathTargetId, kOpenDiag1Id, kOpenDiag2Id,
                       kOperationId, kAboutId,      kPathOriId};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(window_.hwnd(), Control(order[i]), FALSE), Control(order[i + 1]))
        << "after control " << order[i];
  }
  for (const int label : {kDBoriId, kDBtargetId, kBarStateId, kBarBackId, kBarForeId, kBarTextId}) {
    EXPECT_EQ(GetWindowLongPtrW(Control(label), GWL_STYLE) & WS_TABSTOP, 0) << label;
  }
  // BarText lies over BarFore, which lies over BarBack.
  EXPECT_EQ(GetWindow(Control(kBarTextId), GW_HWNDNEXT), Control(kBarForeId));
  EXPECT_EQ(GetWindow(Control(kBarForeId), GW_HWNDNEXT), Control(kBarBackId));
  // BarState, BarBack and BarFore are disabled for good; BarText is not.
  EXPECT_FALSE(IsWindowEnabled(Control(kBarStateId)));
  EXPECT_FALSE(IsWindowEnabled(Control(kBarBackId)));
  EXPECT_FALSE(IsWindowEnabled(Control(kBarForeId)));
  EXPECT_TRUE(IsWindowEnabled(Control(kBarTextId)));
  // The path boxes have no length limit of their own.
  EXPECT_GE(static_cast<std::uint64_t>(SendMessageW(Control(kPathOriId), EM_GETLIMITTEXT, 0, 0)),
            0x7FFFFFFEu);
  // No button is the window's default one.
  for (const int button : {kOpenDiag1Id, kOpenDiag2Id, kOperationId, kAboutId}) {
    EXPECT_EQ(GetWindowLongPtrW(Control(button), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  }
}

TEST_F(FaceTest, ButtonsCarryTheirTooltips) {
  ASSERT_NO_FATAL_FAILURE(Create());
  HWND tooltip = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM found) {
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, static_cast<int>(std::size(name)));
        if (std::wstring(name) != TOOLTIPS_CLASSW) return TRUE;
        *reinterpret_cast<HWND*>(found) = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&tooltip));
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 3);
  const std::pair<int, const char*> tips[] = {
      {kOpenDiag1Id, kBrowseTip}, {kOpenDiag2Id, kChooseTip}, {kAboutId, kAboutTip}};
  for (const auto& [id, tip] : tips) {
    wchar_t text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window_.hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Utf8(text), tip) << "control " << id;
  }
}

TEST_F(FaceTest, OneFileDroppedOnAPathBoxFillsIt) {
  ASSERT_NO_FATAL_FAILURE(Create());
  DropFiles(Control(kPathOriId), {L"C:\\数据\\源.dat"});
  EXPECT_EQ(TextOf(Control(kPathOriId)), "C:\\数据\\源.dat");
  DropFiles(Control(kPathTargetId), {L"D:\\目标.mdb"});
  EXPECT_EQ(TextOf(Control(kPathTargetId)), "D:\\目标.mdb");
  // Two files at once name no one path.
  DropFiles(Control(kPathOriId), {L"C:\\a.dat", L"C:\\b.dat"});
  EXPECT_EQ(TextOf(Control(kPathOriId)), "C:\\数据\\源.dat");
}

TEST_F(FaceTest, ClicksDuringARunReachTheWindowAtItsFirstRange) {
  ASSERT_NO_FATAL_FAILURE(CreateReadyToStart());
  // A double click, queued before the first press is handled: the press starts the run,
  // whose first event processing gets the second click, which an owner-drawn button reports
  // as a double click: Stop.
  QueueOperationClick(WM_LBUTTONDOWN);
  QueueOperationClick(WM_LBUTTONDBLCLK);
  DispatchQueued();
  EXPECT_EQ(world_.runs, 1);
  EXPECT_EQ(world_.ranges_done, 1);
  EXPECT_FALSE(window_.Logic().IsRunning());
  EXPECT_EQ(TextOf(Control(kOperationId)), kStartCaption);
}

TEST_F(FaceTest, CloseDuringARunWaitsForItsEndThenEndsTheMessageLoop) {
  ASSERT_NO_FATAL_FAILURE(CreateReadyToStart());
  QueueOperationClick(WM_LBUTTONDOWN);
  PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window_.RunMessageLoop(), 0);
  EXPECT_EQ(world_.ranges_done, 1);
  EXPECT_EQ(window_.hwnd(), nullptr);
}

TEST(FileDialogTest, FilterPartsAreEndedByNullsAndTheListByTwo) {
  using namespace std::string_literals;
  EXPECT_EQ(DialogFilter(kSourceFilter), L"IP数据库(*.dat)\0*.dat\0所有文件(*.*)\0*.*\0\0"s);
  EXPECT_EQ(DialogFilter(kTargetFilter), L"Access数据库(*.mdb)\0*.mdb\0\0"s);
}

// velmora.exe, opened as a file of resources.
class ProgramResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = (fs::path(velmora::testing::TestProgramFolder()) / "velmora.exe").wstring();
    module_ = LoadLibraryExW(program_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open velmora.exe";
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  std::string Resource(const wchar_t* type, int id) const {
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return std::string();
    const HGLOBAL loaded = LoadResource(module_, found);
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(module_, found));
  }

  std::wstring program_;
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResourcesTest, IconIsTheWindowsPictureAtEverySizeIn16Colours) {
  // The group: one entry a size, each 16 colours at 4 bits a pixel (256 is written as 0).
  const std::string group = Resource(RT_GROUP_ICON, VELMORA_ICON_ID);
  constexpr std::size_t kGroupHeader = 6;
  constexpr std::size_t kGroupEntry = 14;
  ASSERT_EQ(group.size(), kGroupHeader + kGroupEntry * kIconSizes.size());
  EXPECT_EQ(static_cast<unsigned char>(group[4]), kIconSizes.size());
  for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
    const char* entry = group.data() + kGroupHeader + i * kGroupEntry;
    EXPECT_EQ(static_cast<unsigned char>(entry[0]), kIconSizes[i] % 256);
    EXPECT_EQ(static_cast<unsigned char>(entry[1]), kIconSizes[i] % 256);
    EXPECT_EQ(static_cast<unsigned char>(entry[2]), 16);
    EXPECT_EQ(static_cast<unsigned char>(entry[6]), 4);
  }

  // Asked for at each size, Windows gives that size's own image, pixel for pixel the picture
  // drawn at it: no size is scaled from another.
  const HDC screen = GetDC(nullptr);
  for (const int size : kIconSizes) {
    const auto icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(VELMORA_ICON_ID), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;  // rows from the top
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    const auto pixels = static_cast<std::size_t>(size * size);
    std::vector<std::uint32_t> colours(pixels);
    std::vector<std::uint32_t> mask(pixels);
    const auto rows = static_cast<UINT>(size);
    EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, rows, colours.data(), &format, DIB_RGB_COLORS),
              size);
    EXPECT_EQ(GetDIBits(screen, info.hbmMask, 0, rows, mask.data(), &format, DIB_RGB_COLORS), size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);

    const IconPixels picture = IconPicture(size);
    int wrong = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      const bool transparent = (mask[i] & 0xFFFFFF) != 0;
      if (picture[i] == kIconTransparent) {
        wrong += transparent ? 0 : 1;
        continue;
      }
      const IconRgb& rgb = kClassicPalette[picture[i]];
      const std::uint32_t expected = (std::uint32_t{rgb.red} << 16) | (rgb.green << 8) | rgb.blue;
      wrong += !transparent && (colours[i] & 0xFFFFFF) == expected ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "pixels of the " << size << "-pixel icon that differ from its picture";
  }
  ReleaseDC(nullptr, screen);
}

TEST_F(ProgramResourcesTest, ManifestAsksForCommonControls6AndEachMonitorsDensity) {
  const std::string manifest = Resource(RT_MANIFEST, 1);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

TEST_F(ProgramResourcesTest, VersionNamesTheProgram) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(program_.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  wchar_t* name = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\080404B0\\ProductName",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(name), L"Velmora");
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\080404B0\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(name), L"velmora.exe");
}

}  // namespace
}  // namespace velmora::app::win32
