// Replays inputs through a fuzz target's entry function, without libFuzzer:
//
//   sorvel_fuzz_replay TARGET PATH...
//
// Each PATH is an input file or a directory of them (its regular files, in name order;
// names starting with '.' and README files are skipped). A problem aborts, as under
// libFuzzer; otherwise it prints how many inputs ran and exits 0, or 1 when it found none.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Inputs(const std::string& path, std::vector<std::string>& files) {
  if (!IsDirectory(path)) {
    files.push_back(path);
    return true;
  }
  DIR* directory = ::opendir(path.c_str());
  if (!directory) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || name.rfind("README", 0) == 0) continue;
    if (!IsDirectory(path + "/" + name)) names.push_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) files.push_back(path + "/" + name);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sorvel_fuzz_replay TARGET PATH...\n(targets: %s)\n", fuzz::TargetNames().c_str());
    return 2;
  }
  const fuzz::Target* target = fuzz::FindTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "sorvel_fuzz_replay: no target %s (targets: %s)\n", argv[1], fuzz::TargetNames().c_str());
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i)
    if (!Inputs(argv[i], files)) {
      std::fprintf(stderr, "sorvel_fuzz_replay: cannot read the directory %s\n", argv[i]);
      return 2;
    }
  if (target->setup) target->setup();
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "sorvel_fuzz_replay: cannot read %s\n", file.c_str());
      return 2;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu input(s) replayed\n", target->name, files.size());
  return files.empty() ? 1 : 0;
}
