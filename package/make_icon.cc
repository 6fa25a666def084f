// velmora-make-icon OUT.ico: writes the programs' icon, every size of it drawn, for the
// resource compiler and the installer, so that the icon is built from its picture rather than
// stored.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/icon_picture.h"
#include "package/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-make-icon OUT.ico\n");
    return 2;
  }
  std::vector<velmora::package::IconImage> images;
  for (const int size : velmora::app::kIconSizes) {
    images.push_back({size, velmora::app::IconPicture(size)});
  }
  const std::string bytes = velmora::package::IconFile(images);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "velmora-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
