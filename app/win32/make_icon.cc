// velmora-make-icon OUT.ico: writes the window's icon for the resource compiler, so that the
// icon is built from its picture rather than stored.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/icon_picture.h"
#include "app/win32/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-make-icon OUT.ico\n");
    return 2;
  }
  const std::string bytes = velmora::app::win32::IconFile(velmora::app::IconPicture());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "velmora-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
