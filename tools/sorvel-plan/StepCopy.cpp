/*
 * Writes a copy as an edited version of the STEP file it was imported from. The file's text is
 * scanned into entities that remember byte offsets, the copy's rows and nodes decide which product
 * definitions and usages stay, are renamed or are pointed elsewhere, and removal then spreads
 * along the references between entities. Changes are collected as edits against the unedited text
 * and applied in one pass at the end. Cases that STEP output cannot express are refused before the
 * output file is written.
 */
#include "StepCopy.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "Names.h"
#include "ReadWhole.h"
#include "Text.h"
#include "WriteFile.h"

namespace plan {

using standin::Object;

namespace {

// Digits count too, so a number is read as a word like a keyword. The plain ASCII ranges keep the
// test independent of the locale.
bool KeywordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Skips blanks and comments from `i`.
std::size_t Skip(const std::string& text, std::size_t i) {
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
      ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", i + 2);
      // A comment that is not closed runs to the end of the text, which also ends the callers'
      // loops.
      i = close == std::string::npos ? text.size() : close + 2;
    } else {
      break;
    }
  }
  return i;
}

// The end of a quoted string starting at `i` (its opening quote), after its closing one.
std::size_t StringEnd(const std::string& text, std::size_t i) {
  for (++i; i < text.size(); ++i)
    if (text[i] == '\'') {
      // A doubled quote stands for one quote inside the string: in 'a''b' the pair at offsets 2
      // and 3 is stepped over, and the result is 6, just past the last quote.
      if (i + 1 < text.size() && text[i + 1] == '\'') ++i;
      else return i + 1;
    }
  return std::string::npos;
}

// Scans one entity instance's body, from after '=' to its ';'.
bool ScanBody(const std::string& text, std::size_t& i, StepEntity& entity, std::string& error) {
  // The innermost open group is last. Indexes are kept because entity.groups grows during the scan
  // and may move its elements.
  std::vector<int> open;  // group indexes
  std::size_t attributeStart = 0;
  bool top = true;        // still before the first group
  std::string keyword;
  while (i < text.size()) {
    i = Skip(text, i);
    if (i >= text.size()) break;
    const char c = text[i];
    // Strings and comments are stepped over whole, so a semicolon inside one does not end the
    // entity.
    if (c == ';' && open.empty()) {
      ++i;
      return true;
    }
    if (c == '\'') {
      const std::size_t end = StringEnd(text, i);
      if (end == std::string::npos) break;
      i = end;
      keyword.clear();
    } else if (c == '(') {
      StepEntity::Group group;
      group.list = keyword.empty();
      // The entity's keyword is what stands before its first parenthesis. A complex instance such
      // as #5=(A()B()); has none there, so its keyword stays empty and no attributes are recorded,
      // though its groups and references are.
      if (top) entity.keyword = keyword;
      top = false;
      entity.groups.push_back(group);
      open.push_back(static_cast<int>(entity.groups.size()) - 1);
      keyword.clear();
      ++i;
      // An empty group holds no element.
      const std::size_t next = Skip(text, i);
      // The first element is counted here and one more at each comma: (#1,#2,#3) gives 1 + 2 = 3,
      // and () stays at 0.
      if (next < text.size() && text[next] != ')') entity.groups.back().elements = 1;
      if (open.size() == 1 && !entity.keyword.empty()) attributeStart = i;
    } else if (c == ')') {
      if (open.empty()) break;
      // The last attribute has no comma after it, so the closing parenthesis of the outermost
      // group records it. An empty parameter list records none.
      if (open.size() == 1 && !entity.keyword.empty() && entity.groups[open[0]].elements > 0)
        entity.attributes.emplace_back(attributeStart, i);
      open.pop_back();
      ++i;
    } else if (c == ',') {
      if (open.empty()) break;
      ++entity.groups[static_cast<std::size_t>(open.back())].elements;
      // Commas at depth one separate attributes; those of nested lists count elements but leave a
      // list attribute whole.
      if (open.size() == 1 && !entity.keyword.empty()) {
        entity.attributes.emplace_back(attributeStart, i);
        attributeStart = i + 1;
      }
      ++i;
    } else if (c == '#') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      if (j == i + 1) break;
      // The offset and length are kept so that this one reference can later be replaced or cut out
      // of the text.
      if (!open.empty())
        entity.refs.push_back({std::stol(text.substr(i + 1, j - i - 1)), i, j - i, open.back()});
      i = j;
      keyword.clear();
    } else if (KeywordChar(c)) {
      keyword.clear();
      while (i < text.size() && KeywordChar(text[i])) keyword += text[i++];
    } else {
      ++i;  // . $ * - + and the like
      keyword.clear();
    }
  }
  // Every early exit of the loop ends here: an open string, a stray parenthesis or comma, a '#'
  // without digits, or the end of the text.
  error = "#" + std::to_string(entity.number) + " is not ended by ';'";
  return false;
}

std::string Trimmed(const std::string& text, std::pair<std::size_t, std::size_t> span) {
  // The spans come from ScanBody and end at a comma or parenthesis, where Skip stops, so the start
  // cannot pass the end.
  std::size_t a = Skip(text, span.first), b = span.second;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\n' || text[b - 1] == '\r' || text[b - 1] == '\t')) --b;
  return text.substr(a, b - a);
}

// The entity number an attribute names ("#12"), or 0.
long RefOf(const std::string& text, std::pair<std::size_t, std::size_t> span) {
  const std::string value = Trimmed(text, span);
  if (value.size() < 2 || value[0] != '#') return 0;
  // The whole value has to be one reference: "$", a string or a list such as (#1,#2) gives 0.
  for (std::size_t k = 1; k < value.size(); ++k)
    if (value[k] < '0' || value[k] > '9') return 0;
  return std::stol(value.substr(1));
}

// Replaces the bytes from start up to but not including end; an empty text deletes them. Offsets
// refer to the file as read, not to text that is already edited.
struct Edit {
  std::size_t start, end;
  std::string text;
};

}  // namespace

// Collects the entities of the DATA sections in file order, stopping with an error at the first
// malformed one. Entities scanned before it stay in the vector.
bool ScanStepEntities(const std::string& text, std::vector<StepEntity>& entities, std::string& error) {
  std::size_t i = 0;
  bool data = false;
  while (i < text.size()) {
    i = Skip(text, i);
    if (i >= text.size()) break;
    // Header strings are stepped over, so a word or '#' inside a file name or description is not
    // taken for structure.
    if (text[i] == '\'') {
      const std::size_t end = StringEnd(text, i);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    // The character after the word is checked, so that DATABASE does not open a section.
    if (text.compare(i, 4, "DATA") == 0 && (i + 4 >= text.size() || !KeywordChar(text[i + 4]))) {
      data = true;
      i += 4;
      continue;
    }
    if (text.compare(i, 6, "ENDSEC") == 0) {
      data = false;
      i += 6;
      continue;
    }
    if (data && text[i] == '#') {
      StepEntity entity;
      entity.start = i;
      std::size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      if (j == i + 1) {
        error = "an entity without a number at byte " + std::to_string(i);
        return false;
      }
      entity.number = std::stol(text.substr(i + 1, j - i - 1));
      j = Skip(text, j);
      if (j >= text.size() || text[j] != '=') {
        error = "#" + std::to_string(entity.number) + " is not followed by '='";
        return false;
      }
      i = j + 1;
      if (!ScanBody(text, i, entity, error)) return false;
      // ScanBody leaves i just past the ';', so start and end span the whole entity, which is what
      // a removal cuts out.
      entity.end = i;
      entities.push_back(std::move(entity));
      continue;
    }
    ++i;
  }
  return true;
}

// Writes the text as a quoted STEP string: printable ASCII stays, quotes and backslashes are
// doubled, and other characters become hex. An e with an acute accent, bytes C3 A9, gives (3 << 6)
// | 29 hex = E9 and is written \X2\00E9\X0\.
std::string StepString(const std::string& utf8) {
  std::string out = "'";
  std::string wide;  // hex of the characters of a \X2\ run
  // Neighbouring characters outside ASCII share one run, which is closed before the next plain
  // character and once more at the end.
  auto flush = [&] {
    if (!wide.empty()) out += "\\X2\\" + wide + "\\X0\\";
    wide.clear();
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c < 0x7F) {
      flush();
      out += c == '\'' ? "''" : c == '\\' ? "\\\\" : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    // One UTF-8 character; a byte that starts none is kept as its own code.
    unsigned long code = c;
    std::size_t length = 1;
    if (c >= 0xF0) length = 4, code = c & 0x07;
    else if (c >= 0xE0) length = 3, code = c & 0x0F;
    else if (c >= 0xC0) length = 2, code = c & 0x1F;
    // A character cut off by the end of the text falls back to its first byte, so the loop below
    // does not read past the end.
    if (i + length > utf8.size()) length = 1, code = c;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    char hex[24];
    // Such a code is written as a UTF-16 surrogate pair: for 1F600, v is F600 and the result is
    // D83D followed by DE00.
    if (code > 0xFFFF) {
      const unsigned long v = code - 0x10000;
      std::snprintf(hex, sizeof hex, "%04lX%04lX", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
      std::snprintf(hex, sizeof hex, "%04lX", code);
    }
    wide += hex;
  }
  flush();
  return out + "'";
}

bool WriteStepCopy(const CopySession& session, const CopyResult& result, const std::string& path, bool force,
                   std::string& error) {
  const StructureModel& model = session.Model();
  const Scene& scene = session.GetScene();
  const ElementNames names(session);
  if (model.importPath.empty()) {
    error = "the copy is not written to " + Printable(path) + ": a STEP copy needs a STEP input, and " +
            Printable(model.fileName) + " imports none; write it as a structure file (.json)";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(model.importPath, text, error)) {
    error = "cannot read " + model.importName + " again to write its copy: " + error;
    return false;
  }
  std::vector<StepEntity> entities;
  if (!ScanStepEntities(text, entities, error)) {
    error = model.importName + ": " + error;
    return false;
  }
  // The model knows components by entity number while the scan is indexed by position; this map
  // joins the two.
  std::unordered_map<long, std::size_t> at;  // entity number -> index
  for (std::size_t k = 0; k < entities.size(); ++k) at[entities[k].number] = k;
  // Gives 0 for an object outside the scene, and the component's stored number otherwise, which
  // the code below also tests for 0.
  auto entityOf = [&](const Object* object) -> long {
    auto it = scene.indexOf.find(object);
    return it == scene.indexOf.end() ? 0 : model.At(it->second).entity;
  };
  auto refusal = [&](const std::string& why) {
    error = "the copy is not written to " + Printable(path) + ": " + why;
    return false;
  };

  // The product definitions the copy holds, and those it holds new.
  std::set<long> kept, renewed;
  std::map<long, const BomRow*> newRow;
  for (const BomRow& row : result.Rows()) {
    if (row.copyQuantity == 0) continue;
    const long pd = entityOf(row.original);
    // The second test also covers a number that the file, read again just now, does not contain.
    if (!pd || !at.count(pd))
      return refusal(Quoted(names.AliasOf(row.original)) + " is not a product of " + model.importName +
                     "; a STEP copy holds the file's products only: write it as a structure file (.json)");
    if (row.action == CopyAction::Duplicate) {
      renewed.insert(pd);
      newRow[pd] = &row;
    } else {
      kept.insert(pd);
    }
  }
  // The file has one definition per product, so a wheel duplicated in one place and reused in
  // another cannot be written: its single definition would need both the new name and the old one.
  for (long pd : renewed)
    if (kept.count(pd))
      return refusal(Quoted(names.AliasOf(newRow[pd]->original)) +
                     " is both new and the original in the copy; a STEP copy holds each product once: give all "
                     "its uses one decision, or write the copy as a structure file (.json)");
  // What an original holds stays with it.
  std::vector<const Object*> stack;
  // Starts from the originals in the copy and walks down through all they hold, marking each usage
  // and child as kept, whether or not the child has a row of its own.
  for (const BomRow& row : result.Rows())
    if (row.copyQuantity > 0 && row.action != CopyAction::Duplicate) stack.push_back(row.original);
  std::set<const Object*> looked;
  std::set<long> keptUsages;
  while (!stack.empty()) {
    const Object* reference = stack.back();
    stack.pop_back();
    // A reference used in several places is expanded once, which also ends the walk should the
    // structure loop.
    if (!looked.insert(reference).second) continue;
    for (const Object* use : session.ChildrenOf(reference)) {
      keptUsages.insert(entityOf(use));
      const Object* child = ReferenceOfUse(session, use);
      kept.insert(entityOf(child));
      stack.push_back(child);
    }
  }
  // The usages the copy's new products hold, and what each points at.
  std::map<long, long> usageChild;  // usage -> product definition
  for (const CopyNode& node : result.Nodes()) {
    if (node.parent < 0) continue;
    const CopyNode& father = result.Nodes()[static_cast<std::size_t>(node.parent)];
    // Usages below other fathers belong to originals, which the walk above handles.
    if (father.action != CopyAction::Duplicate && father.action != CopyAction::Replace) continue;
    const long usage = entityOf(node.holder);
    if (!usage) continue;
    if (node.row >= 0) usageChild[usage] = entityOf(result.Rows()[static_cast<std::size_t>(node.row)].original);
  }
  // A usage entity has one father and one child in the file, so it cannot serve the original
  // assembly and a renewed one together.
  for (long usage : keptUsages)
    if (usageChild.count(usage)) return refusal("a use is both in a reused and in a new product");

  // Every product definition and usage of the file that the copy does not hold goes.
  std::vector<char> removed(entities.size(), 0);
  for (const ComponentEntry& c : model.components) {
    if (!c.entity || !at.count(c.entity)) continue;
    // Only definitions and usages that the model knows are judged here. Shapes, placements and the
    // rest start as kept and go later if they depend on something removed.
    const bool keep = c.isInstance ? keptUsages.count(c.entity) || usageChild.count(c.entity)
                                   : kept.count(c.entity) || renewed.count(c.entity);
    if (!keep) removed[at[c.entity]] = 1;
  }
  std::vector<Edit> edits;
  // New ids and names.
  for (long pd : renewed) {
    const StepEntity& definition = entities[at[pd]];
    // The chain runs from definition to formation to product, by the third attribute each time.
    // The new id and name belong to the product, whose first two attributes they replace.
    if (definition.attributes.size() < 3) return refusal("#" + std::to_string(pd) + " is no product definition");
    const long formation = RefOf(text, definition.attributes[2]);
    if (!at.count(formation) || entities[at[formation]].attributes.size() < 3)
      return refusal("#" + std::to_string(pd) + " names no product definition formation");
    const long product = RefOf(text, entities[at[formation]].attributes[2]);
    if (!at.count(product) || entities[at[product]].attributes.size() < 2)
      return refusal("#" + std::to_string(formation) + " names no product");
    const StepEntity& p = entities[at[product]];
    edits.push_back({p.attributes[0].first, p.attributes[0].second, StepString(newRow[pd]->newId)});
    edits.push_back({p.attributes[1].first, p.attributes[1].second, StepString(newRow[pd]->newName)});
  }
  // A product shared by two definitions cannot take two fates.
  std::map<long, long> productOf;  // product -> a renewed definition
  for (long pd : renewed) {
    const long formation = RefOf(text, entities[at[pd]].attributes[2]);
    productOf[RefOf(text, entities[at[formation]].attributes[2])] = pd;
  }
  // The kept set has grown since the first conflict check. A definition that is renewed and also
  // held by an original is therefore caught here, as it shares its product with itself.
  for (long pd : kept) {
    if (!at.count(pd) || entities[at[pd]].attributes.size() < 3) continue;
    const long formation = RefOf(text, entities[at[pd]].attributes[2]);
    if (!at.count(formation) || entities[at[formation]].attributes.size() < 3) continue;
    auto shared = productOf.find(RefOf(text, entities[at[formation]].attributes[2]));
    if (shared != productOf.end())
      return refusal(Quoted(names.AliasOf(newRow[shared->second]->original)) +
                     " shares its PRODUCT entity with a definition that the copy keeps as the original; write "
                     "the copy as a structure file (.json)");
  }
  // Replacements: the usage names its new child, and the placement of the usage's shape
  // (the representation relationship of its context-dependent shape representation)
  // names the new child's shape representation in place of the old one's.
  std::map<long, long> shapeOf;      // product definition, or usage -> its PRODUCT_DEFINITION_SHAPE
  std::map<long, long> representationOf;  // PRODUCT_DEFINITION_SHAPE -> shape representation
  std::map<long, long> relationshipOf;    // PRODUCT_DEFINITION_SHAPE -> the relationship placing it
  // Three links are indexed in one pass, so that a shape or placement can be found from its
  // definition or usage. Where several entities describe the same one, emplace keeps the first.
  for (const StepEntity& e : entities) {
    if (e.attributes.size() == 3 && e.keyword == "PRODUCT_DEFINITION_SHAPE")
      shapeOf.emplace(RefOf(text, e.attributes[2]), e.number);
    if (e.attributes.size() == 2 && e.keyword == "SHAPE_DEFINITION_REPRESENTATION")
      representationOf.emplace(RefOf(text, e.attributes[0]), RefOf(text, e.attributes[1]));
    if (e.attributes.size() == 2 && e.keyword == "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION")
      relationshipOf.emplace(RefOf(text, e.attributes[1]), RefOf(text, e.attributes[0]));
  }
  auto representation = [&](long definition) -> long {
    auto shape = shapeOf.find(definition);
    if (shape == shapeOf.end()) return 0;
    auto rep = representationOf.find(shape->second);
    return rep == representationOf.end() ? 0 : rep->second;
  };
  for (const auto& [usage, child] : usageChild) {
    StepEntity& nauo = entities[at[usage]];
    if (nauo.attributes.size() < 5) return refusal("#" + std::to_string(usage) + " is no assembly usage");
    const long before = RefOf(text, nauo.attributes[4]);
    if (before == child) continue;
    edits.push_back({nauo.attributes[4].first, nauo.attributes[4].second, "#" + std::to_string(child)});
    // The recorded reference has to follow the text edit. Otherwise the usage would still seem to
    // need its old child, and would be removed along with it.
    for (StepEntity::Ref& ref : nauo.refs)
      if (ref.at >= nauo.attributes[4].first && ref.at < nauo.attributes[4].second) ref.target = child;
    const long oldRep = representation(before), newRep = representation(child);
    auto shape = shapeOf.find(usage);
    // Without a shape on both sides, or without a placement for the usage, there is nothing to
    // swap, and the new child alone is written.
    if (!oldRep || !newRep || shape == shapeOf.end() || !relationshipOf.count(shape->second)) continue;
    auto relationship = at.find(relationshipOf[shape->second]);
    if (relationship == at.end()) continue;
    // References are searched instead of attributes because the relationship may be a complex
    // instance, which has no attributes recorded. If the old shape is #21 and the new one #31,
    // each #21 in it becomes #31.
    for (StepEntity::Ref& ref : entities[relationship->second].refs)
      if (ref.target == oldRep) {
        edits.push_back({ref.at, ref.at + ref.length, "#" + std::to_string(newRep)});
        ref.target = newRep;
      }
  }

  // Referrers and orphans, until nothing changes.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> referrers(entities.size());  // (entity, ref index)
  // Built after the replacements, so that a new child counts the usage now naming it as a referrer
  // and the old child does not.
  for (std::size_t k = 0; k < entities.size(); ++k)
    for (std::size_t r = 0; r < entities[k].refs.size(); ++r) {
      auto it = at.find(entities[k].refs[r].target);
      if (it != at.end()) referrers[it->second].emplace_back(k, r);
    }
  std::set<std::pair<std::size_t, std::size_t>> dropped;  // list entries left out
  // Each round first removes what depends on removed entities, then what nothing refers to any
  // longer. Removed and dropped entries are not brought back, so the rounds come to an end.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t k = 0; k < entities.size(); ++k) {
      if (removed[k]) continue;
      const StepEntity& e = entities[k];
      std::map<int, int> goneInGroup;
      bool goes = false;
      for (std::size_t r = 0; r < e.refs.size(); ++r) {
        auto it = at.find(e.refs[r].target);
        if (it == at.end() || !removed[it->second]) continue;
        const StepEntity::Group& group = e.groups[static_cast<std::size_t>(e.refs[r].group)];
        // A parameter outside a list cannot simply be left out, so the entity goes with what it
        // names. In a list, the entry alone may go.
        if (!group.list) {
          goes = true;
          break;
        }
        ++goneInGroup[e.refs[r].group];
      }
      // A list about to lose its last element takes the entity with it: with (#1,#2), 1 gone of 2
      // leaves it standing, 2 of 2 does not.
      for (const auto& [group, gone] : goneInGroup)
        if (gone >= e.groups[static_cast<std::size_t>(group)].elements) goes = true;
      if (goes) {
        removed[k] = 1;
        changed = true;
        continue;
      }
      // Recorded for entities that survive this round. The orphan pass just below already sees
      // these entries, so a drop need not ask for another round by itself.
      for (std::size_t r = 0; r < e.refs.size(); ++r) {
        auto it = at.find(e.refs[r].target);
        if (it != at.end() && removed[it->second]) dropped.insert({k, r});
      }
    }
    for (std::size_t k = 0; k < entities.size(); ++k) {
      // An entity that had no referrer from the start is a root, not an orphan, and stays. Many
      // STEP entities are like that, such as those that tie a shape to its definition.
      if (removed[k] || referrers[k].empty()) continue;
      const bool live = std::any_of(referrers[k].begin(), referrers[k].end(), [&](const auto& referrer) {
        return !removed[referrer.first] && !dropped.count(referrer);
      });
      if (!live) {
        removed[k] = 1;
        changed = true;
      }
    }
  }
  // A dropped list entry goes with one comma beside it.
  for (const auto& [k, r] : dropped) {
    if (removed[k]) continue;
    const StepEntity::Ref& ref = entities[k].refs[r];
    std::size_t start = ref.at, end = ref.at + ref.length;
    const std::size_t after = Skip(text, end);
    // Taking #1 out of (#1,#2) removes "#1," and the blanks after it, leaving (#2).
    if (after < text.size() && text[after] == ',') {
      end = Skip(text, after + 1);
    } else {
      std::size_t before = start;
      while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\n' || text[before - 1] == '\r')) --before;
      // The last entry takes the comma before it instead: without #2, (#1,#2) becomes (#1).
      if (before > 0 && text[before - 1] == ',') start = before - 1;
    }
    edits.push_back({start, end, ""});
  }
  for (std::size_t k = 0; k < entities.size(); ++k)
    if (removed[k]) {
      // The line breaks after the entity go with it, so that no blank lines are left behind.
      std::size_t end = entities[k].end;
      while (end < text.size() && (text[end] == '\r' || text[end] == '\n')) ++end;
      edits.push_back({entities[k].start, end, ""});
    }
  // Edits were collected by kind, not by place. The single pass below copies the text between them
  // and needs them in file order.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::string out;
  std::size_t from = 0;
  for (const Edit& edit : edits) {
    if (edit.start < from) continue;  // inside an entity already removed
    out.append(text, from, edit.start - from);
    out += edit.text;
    from = edit.end;
  }
  // The rest of the file follows unchanged, so the header, the end marks and untouched entities
  // keep their bytes and numbers.
  out.append(text, from, std::string::npos);
  // An empty result means success; otherwise it is the message for the caller.
  const std::string written = WriteFileWhole(path, force, [&](std::ostream& file) { file << out; });
  if (!written.empty()) {
    error = written;
    return false;
  }
  return true;
}

}  // namespace plan
