/*
 * Looks up fuzz targets by exact name in one constant table, which also supplies the list of names
 * for messages.
 */
#include "FuzzSupport.h"

namespace fuzz {

namespace {

constexpr Target kTargets[] = {
    {"structure", RunStructure, nullptr},
    {"commands", RunCommands, nullptr},
    {"step", RunStep, SetUpStep},
    {"preferences", RunPreferences, nullptr},
};

}  // namespace

const Target* FindTarget(const std::string& name) {
  for (const Target& target : kTargets)
    if (name == target.name) return &target;
  return nullptr;
}

std::string TargetNames() {
  std::string names;
  // No separator is added while the string is empty, which gives "structure, commands, step,
  // preferences".
  for (const Target& target : kTargets) names += (names.empty() ? "" : ", ") + std::string(target.name);
  return names;
}

}  // namespace fuzz
