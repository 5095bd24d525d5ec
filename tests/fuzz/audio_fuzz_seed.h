// The audio fuzz targets write their own first seed into an empty corpus folder
// (the first folder named on the command line), so that they start from a valid
// sound without a seed step of their own in the seed writer.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

inline void WriteSeedIfEmpty(int argc, char** argv, const char* fileName, const std::vector<uint8_t>& seed) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    struct stat st;
    if (stat(argv[i], &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    DIR* d = opendir(argv[i]);
    if (!d) return;
    bool empty = true;
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) empty = false;
    closedir(d);
    if (empty) {
      std::ofstream f(std::string(argv[i]) + "/" + fileName, std::ios::binary);
      f.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    return;
  }
}
