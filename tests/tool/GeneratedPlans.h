// Random structure files and commands for the tests that run many of them in process,
// and the statuses a world stores.
#pragma once

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StandinDesk.h"
#include "StandinObject.h"

namespace plantest {

struct Generated {
  std::string file;
  std::vector<std::string> commands;
};

// A random structure: references r0 (the top) to rN, each product reference used 1 to 3
// times by earlier references, a few representations (mandatory, once-instantiable or
// plain) under product references, a few standard flags and stored statuses; then a few
// commands on random components.
inline Generated Generate(std::mt19937& random) {
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  const int references = pick(3, 9);
  std::vector<bool> representation(static_cast<std::size_t>(references), false);
  std::ostringstream file;
  file << R"({"references": [)";
  for (int r = 0; r < references; ++r) {
    representation[static_cast<std::size_t>(r)] = r > 1 && pick(0, 4) == 0;
    file << (r ? ", " : "") << R"({"id": "r)" << r << R"(", "alias": "R)" << r << '"';
    if (representation[static_cast<std::size_t>(r)]) {
      file << R"(, "representation": true)";
      const int nature = pick(0, 2);
      if (nature == 0) file << R"(, "mandatory": true)";
      if (nature == 1) file << R"(, "onceInstantiable": true)";
    }
    file << "}";
  }
  file << R"(], "instances": [)";
  std::vector<std::string> names{"r0"};
  int count = 0;
  for (int r = 1; r < references; ++r) {
    const int uses = pick(1, 3);
    for (int u = 0; u < uses; ++u) {
      int in = pick(0, r - 1);
      while (representation[static_cast<std::size_t>(in)]) --in;  // r0 is a product
      const std::string id = "i" + std::to_string(count++);
      file << (count > 1 ? ", " : "") << R"({"id": ")" << id << R"(", "alias": "I)" << r << "." << u
           << R"(", "of": "r)" << r << R"(", "in": "r)" << in << '"';
      if (pick(0, 3) == 0) file << R"(, "isStandard": true)";
      if (pick(0, 5) == 0) file << R"(, "duplicationStatus": )" << pick(1, 4);
      file << "}";
      names.push_back(id);
    }
  }
  file << R"(], "window": {"root": "r0"}})";
  for (int r = 1; r < references; ++r) names.push_back("r" + std::to_string(r));

  Generated generated;
  generated.file = file.str();
  const char* const statuses[] = {"duplicate", "reuse", "exclude", "reused-in-place"};
  const int commands = pick(2, 6);
  for (int k = 0; k < commands; ++k) {
    const std::string name = names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
    const std::string status = statuses[pick(0, 3)];
    switch (pick(0, 5)) {
      case 0: generated.commands.push_back("force " + name + " " + status); break;
      case 1: generated.commands.push_back("std-option 2 " + std::string(statuses[pick(0, 2)])); break;
      case 2: generated.commands.push_back("why-not " + name + " " + statuses[pick(0, 2)]); break;
      default: generated.commands.push_back("set " + name + " " + statuses[pick(0, 2)]); break;
    }
  }
  return generated;
}

// Every stored status of the world's objects.
inline std::vector<std::optional<short>> Stored(standin::World& world) {
  std::vector<std::optional<short>> stored;
  for (const auto& object : world.Objects())
    stored.push_back(standin::StoredAttribute(world, object.get(), "duplicationStatus"));
  return stored;
}

// The same, without the objects after the last one that stores one: a call may make
// objects (navigator nodes) that store nothing.
inline std::vector<std::optional<short>> StoredUpToLast(standin::World& world) {
  std::vector<std::optional<short>> stored = Stored(world);
  while (!stored.empty() && !stored.back()) stored.pop_back();
  return stored;
}

}  // namespace plantest
