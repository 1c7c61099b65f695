/*
 * Turns a catalog name and a message key into text, and falls back to the caller's default text
 * when the lookup cannot be completed. BuildMessage first reports to the current world, which may
 * fault the call, then takes the parsed catalog from a cache held by that world, or by the thread
 * when there is no world. A file is parsed on the first request for its name, so later edits to it
 * go unseen by that cache. Parameters are put in last, into a new string, so the cached text stays
 * a reusable template.
 */
#include "StandinCatalog.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "StandinWorld.h"
#include "TOVCatalog.h"

#ifndef SORVEL_DEFAULT_CATALOG_DIR
#define SORVEL_DEFAULT_CATALOG_DIR "share/sorvel/catalogs"
#endif

namespace standin {
namespace {

using Texts = std::unordered_map<std::string, std::string>;

struct CatalogState : World::Extension {
  std::unordered_map<std::string, std::optional<Texts>> catalogs;  // by name; none: no file
};

// The test for ".." covers the whole name, so "a..b" is refused too.
bool IsSafeName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// Dropping '\r' as well lets files with CRLF line ends give the same keys and texts.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::optional<Texts> ReadCatalog(const std::string& name) {
  std::ifstream in(CatalogDirectory() + "/" + name + ".catalog");
  if (!in) return std::nullopt;
  Texts texts;
  std::string line;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so "a = b = c" gives key "a" and text "b = c". Assignment
    // makes the last of several equal keys win.
    texts[Trim(trimmed.substr(0, eq))] = Trim(trimmed.substr(eq + 1));
  }
  return texts;
}

const Texts* Catalog(World* world, const std::string& name) {
  static thread_local std::unordered_map<std::string, std::optional<Texts>> noWorldCache;
  auto& catalogs = world ? world->Ext<CatalogState>().catalogs : noWorldCache;
  auto it = catalogs.find(name);
  // A missing file is cached too, as an empty optional, so it is not looked for again. The pointer
  // returned below survives later insertions, because unordered_map does not move its elements.
  if (it == catalogs.end()) it = catalogs.emplace(name, ReadCatalog(name)).first;
  return it->second ? &*it->second : nullptr;
}

// One pass over the template: each placeholder is replaced by its parameter, and the
// inserted text is never looked at again.
std::string Substitute(const std::string& text, const TOVUnicodeString* parameters, int count) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One digit is read: "/p12" gives the first parameter followed by "2". With a count of 1,
    // "/p2" fails the index test and is copied out as it stands.
    if (text[i] == '/' && i + 2 < text.size() && text[i + 1] == 'p' && text[i + 2] >= '1' && text[i + 2] <= '9') {
      const int index = text[i + 2] - '1';
      if (parameters && index < count) {
        out += parameters[index].str();
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string CatalogDirectory() {
  if (const char* dir = std::getenv("SORVEL_CATALOG_DIR")) return dir;
  // An installed stand-in finds the catalogs installed beside it, in
  // <prefix>/share/sorvel/catalogs; a build tree uses the source tree's.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CatalogDirectory), &info) && info.dli_fname) {
    std::string library(info.dli_fname);
    const auto slash = library.rfind('/');
    if (slash != std::string::npos) {
      const std::string installed = library.substr(0, slash) + "/../share/sorvel/catalogs";
      struct stat st {};
      if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return installed;
    }
  }
  return SORVEL_DEFAULT_CATALOG_DIR;
}

}  // namespace standin

TOVUnicodeString TOVMsgCatalog::BuildMessage(const TOVString& catalog, const TOVString& key,
                                             const TOVUnicodeString* parameters, int parameterCount,
                                             const TOVUnicodeString& defaultText, const TOVString* /*keyPrefix*/) {
  using standin::World;
  World* world = World::Current();
  std::string recorded = catalog.str() + "," + key.str();
  for (int i = 0; parameters && i < parameterCount; ++i) recorded += "," + parameters[i].str();
  if (world) {
    world->Record("BuildMessage", recorded);
    // The call is recorded before this test, so a faulted call still shows in the record.
    if (world->EnterByName("BuildMessage", key.str())) return defaultText;
  }
  if (!standin::IsSafeName(catalog.str())) return defaultText;
  const standin::Texts* texts = standin::Catalog(world, catalog.str());
  if (!texts) return defaultText;
  auto it = texts->find(key.str());
  if (it == texts->end()) return defaultText;
  return TOVUnicodeString(standin::Substitute(it->second, parameters, parameterCount));
}
