// The stand-in's preference store: the input is the file of the copy dialog's
// repository, in a directory of its own. The library restores the dialog from it and
// writes the dialog back; the repository is saved, read again and saved again, and the
// two saved files must be the same: what the store writes, it reads back unchanged and
// without a damaged record.
#include <sys/stat.h>

#include <cerrno>

#include <fstream>
#include <sstream>
#include <string>

#include "CopySession.h"
#include "FuzzSupport.h"
#include "SorvelBaseServices.h"
#include "StandinPreferences.h"
#include "StandinWorld.h"
#include "TOVPreferences.h"

namespace fuzz {

namespace {

constexpr const char* kRepository = "ZOLDuplicate";  // the repository of the copy dialog

const std::string& Directory() {
  static const std::string directory = [] {
    const std::string path = ScratchDirectory() + "/preferences";
    // A replay's process per input finds it made by the one before.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Abort("preferences", "cannot make " + path);
    return path;
  }();
  return directory;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Abort("preferences", "the saved repository " + path + " cannot be read");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TOVSysPreferenceRepository* Repository() {
  TOVSysPreferenceRepository* repository = TOVSysPreferenceRepository::GetPreferenceRepository(kRepository);
  if (!repository) Abort("preferences", "no repository for a valid name");
  return repository;
}

std::string SaveAndRead(TOVSysPreferenceRepository* repository, const std::string& file) {
  const HRESULT saved = repository->SaveRepository(nullptr);
  if (FAILED(saved)) Abort("preferences", "the repository cannot be saved in " + Directory());
  return Contents(file);
}

}  // namespace

int RunPreferences(const std::uint8_t* data, std::size_t size) {
  const std::string& directory = Directory();
  EmptyDirectory(directory);
  {
    standin::World world;
    standin::Preferences preferences(world);
    preferences.SetDirectory(directory);
    const std::string file = preferences.FileOf(kRepository);
    WriteBytes("preferences", file, data, size);

    TOVVidFraDialogBox dialog("SorvelCopy");
    SorvelBaseServices::ReadDialogBoxPreference(&dialog);
    SorvelBaseServices::WriteDialogBoxPreference(&dialog);
    const std::string first = SaveAndRead(Repository(), file);

    preferences.Unload();
    TOVSysPreferenceRepository* again = Repository();
    if (preferences.DamagedRecords(kRepository) != 0)
      Abort("preferences", std::to_string(preferences.DamagedRecords(kRepository)) +
                               " record(s) of a saved repository read back as damaged");
    const std::string second = SaveAndRead(again, file);
    if (first != second)
      Abort("preferences", "a saved repository reads back differently:\n--- saved\n" + first + "--- saved again\n" + second);
    RequireNone("preferences", plan::ReleaseProblems(world));
  }
  EmptyDirectory(directory);
  return 0;
}

}  // namespace fuzz
