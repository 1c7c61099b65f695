#include "StepMapping.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Text.h"

namespace plan {

// Searching for the last dot or slash keeps a dot in a directory name from counting: "a.step/plan"
// stops at the slash and has no extension, while "a/plan.STEP" gives "step".
bool IsStepPath(const std::string& path) {
  const std::size_t dot = path.find_last_of("./");
  if (dot != std::string::npos && path[dot] == '.') {
    const std::string extension = Lower(path.substr(dot + 1));
    if (extension == "stp" || extension == "step" || extension == "p21") return true;
  }
  struct stat info {};
  // A path that cannot be examined, or is not a regular file, is answered with false, which leaves
  // the error message to whoever opens it next.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  // A file shorter than the buffer puts the stream in a failed state, but gcount still tells how
  // many bytes arrived.
  const std::string start(head, static_cast<std::size_t>(in.gcount()));
  // Skips a UTF-8 byte order mark, then white space. The index never passes the end of the text,
  // so the compare below cannot throw.
  std::size_t i = start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < start.size() && std::isspace(static_cast<unsigned char>(start[i]))) ++i;
  return start.compare(i, 12, "ISO-10303-21") == 0;
}

namespace {

// Open CASCADE's writer names a usage that has no name of its own after the document
// label it refers to ("=>[0:1:1:2]"): no name for a user.
bool IsPlaceholderName(const std::string& name) {
  // Five characters are the least that fit: the opening three, one digit or colon, and the closing
  // bracket.
  if (name.size() < 5 || name.compare(0, 3, "=>[") != 0 || name.back() != ']') return false;
  return std::all_of(name.begin() + 3, name.end() - 1, [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
}

// Only blanks, or nothing: no name for a user (some systems write ' ' for none).
bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// `wanted`, or it with "~2", "~3"... when already taken; never an id of `reserved`
// (the ids products have as their own), so that a generated id cannot take the place
// of a product's own.
std::string Unique(const std::string& wanted, std::unordered_set<std::string>& taken,
                   const std::unordered_set<std::string>& reserved = {}) {
  if (!reserved.count(wanted) && taken.insert(wanted).second) return wanted;
  for (int k = 2;; ++k) {
    std::string candidate = wanted + "~" + std::to_string(k);
    if (!reserved.count(candidate) && taken.insert(candidate).second) return candidate;
  }
}

// A cycle of usages, found by an iterative depth-first walk; blamed on the usage that
// closes it.
void CheckCycles(const StepStructure& structure, const std::vector<std::vector<int>>& below, const std::string& shown) {
  enum Colour : unsigned char { White, Grey, Black };
  std::vector<Colour> colour(structure.products.size(), White);
  struct Frame {
    int product;
    std::size_t next;
  };
  for (std::size_t start = 0; start < structure.products.size(); ++start) {
    if (colour[start] != White) continue;
    std::vector<Frame> stack{{static_cast<int>(start), 0}};
    colour[start] = Grey;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::vector<int>& usages = below[static_cast<std::size_t>(top.product)];
      if (top.next == usages.size()) {
        colour[static_cast<std::size_t>(top.product)] = Black;
        stack.pop_back();
        continue;
      }
      const StepUsage& usage = structure.usages[static_cast<std::size_t>(usages[top.next++])];
      const std::size_t child = static_cast<std::size_t>(usage.child);
      if (colour[child] == Black) continue;
      if (colour[child] == Grey) {
        std::size_t from = stack.size() - 1;
        while (from > 0 && stack[from].product != usage.child) --from;
        std::vector<std::string> members;
        for (std::size_t k = from; k < stack.size(); ++k)
          members.push_back(structure.products[static_cast<std::size_t>(stack[k].product)].name);
        throw FileError(shown + ": #" + std::to_string(usage.entity) + ": the assembly usage " + Quoted(usage.name) +
                        " closes a cycle: " + CyclePath(members) + " (a product may not contain itself)");
      }
      colour[child] = Grey;
      stack.push_back({usage.child, 0});
    }
  }
}

}  // namespace

ImportedStructure MapStepStructure(const StepStructure& structure, const std::string& shown) {
  ImportedStructure out;
  const std::size_t products = structure.products.size();
  std::vector<std::vector<int>> below(products);
  std::vector<bool> used(products, false);
  for (std::size_t u = 0; u < structure.usages.size(); ++u) {
    const StepUsage& usage = structure.usages[u];
    below[static_cast<std::size_t>(usage.parent)].push_back(static_cast<int>(u));
    used[static_cast<std::size_t>(usage.child)] = true;
  }
  CheckCycles(structure, below, shown);

  // A product takes its own id when it is the first of that id in file order; one with
  // no id, or with an id an earlier product took, gets a generated id that is no
  // product's own ("X", "X", "X~2": the second X becomes X~3).
  std::unordered_set<std::string> own, taken;
  for (const StepProduct& product : structure.products)
    if (!product.productId.empty()) own.insert(Printable(product.productId));
  out.references.reserve(products);
  for (std::size_t p = 0; p < products; ++p) {
    const StepProduct& product = structure.products[p];
    ComponentEntry c;
    const std::string wanted = product.productId.empty() ? "product" : Printable(product.productId);
    c.id = !product.productId.empty() && taken.insert(wanted).second ? wanted : Unique(wanted, taken, own);
    // Some systems leave the name empty and fill in the id only: the id names it then.
    c.alias = !IsBlank(product.name) ? product.name : !IsBlank(product.productId) ? product.productId : c.id;
    c.position = static_cast<int>(p);
    c.entity = product.entity;
    out.references.push_back(std::move(c));
    if (!used[p]) out.roots.push_back(static_cast<int>(p));
  }

  out.instances.resize(structure.usages.size());
  for (std::size_t parent = 0; parent < products; ++parent) {
    const std::vector<int>& usages = below[parent];
    // The names that more than one usage of this parent has.
    std::map<std::string, int> nameCount;
    auto nameOf = [&](int u) -> std::string {
      const std::string& name = structure.usages[static_cast<std::size_t>(u)].name;
      return IsPlaceholderName(name) || IsBlank(name) ? std::string() : name;
    };
    for (int u : usages) ++nameCount[nameOf(u)];
    std::unordered_set<std::string> aliases;  // taken in this parent
    for (int u : usages) {
      const std::string name = nameOf(u);
      if (!name.empty() && nameCount[name] == 1) aliases.insert(name);
    }
    std::unordered_map<int, int> ordinal;  // child -> usages of it so far
    for (int u : usages) {
      const StepUsage& usage = structure.usages[static_cast<std::size_t>(u)];
      const int k = ++ordinal[usage.child];
      const ComponentEntry& parentEntry = out.references[parent];
      const ComponentEntry& childEntry = out.references[static_cast<std::size_t>(usage.child)];
      ComponentEntry c;
      c.isInstance = true;
      c.id = Unique(parentEntry.id + ":" + childEntry.id + "." + std::to_string(k), taken);
      const std::string name = nameOf(u);
      if (!name.empty() && nameCount[name] == 1) c.alias = name;
      else {
        // A named usage may already have the client's form ("Wheel.2"): the next free
        // number is taken then.
        int free = k;
        while (!aliases.insert(*childEntry.alias + "." + std::to_string(free)).second) ++free;
        c.alias = *childEntry.alias + "." + std::to_string(free);
      }
      c.of = usage.child;
      c.in = static_cast<int>(parent);
      c.position = u;
      c.entity = usage.entity;
      out.instances[static_cast<std::size_t>(u)] = std::move(c);
    }
  }
  return out;
}

}  // namespace plan
