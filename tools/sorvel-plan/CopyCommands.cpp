#include "CopyCommands.h"

#include "CopyCheck.h"
#include "CopyJson.h"
#include "JsonStream.h"
#include "Names.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

namespace {

bool IsUse(const Object* object) {
  return object->Kind() == ObjectKind::Instance || object->Kind() == ObjectKind::RepInstance;
}

void RunNaming(const Command& command, CopyEdits& edits, Outcome& outcome) {
  NamingScheme& scheme = edits.naming;
  if (!command.naming.empty()) {
    const std::string& setting = command.naming[0];
    if (setting == "prefix") scheme.prefix = command.naming[1];
    else if (setting == "suffix") scheme.suffix = command.naming[1];
    else if (setting == "pattern") scheme.pattern = command.naming[1];
    else if (setting == "replace") scheme.find = command.naming[1], scheme.replaceWith = command.naming[2];
    else scheme = NamingScheme();
  }
  outcome.word = "ok";
  outcome.answer = scheme;
}

void RunRename(const Command& command, const CopySession& session, CopyEdits& edits, Outcome& outcome) {
  const Object* reference = ReferenceOfUse(session, command.target);
  edits.renames[reference] = command.newName;
  const CopyResult result(session, edits);
  RenameAnswer answer{reference, command.newName, result.NewRowOf(reference) >= 0, {}};
  for (const CopyProblem& problem : result.Problems())
    if (problem.kind == "name clash" && problem.component == reference) answer.clashes.push_back(problem.text);
  outcome.word = "ok";
  outcome.answer = std::move(answer);
}

void RunReplace(const Command& command, const CopySession& session, CopyEdits& edits, Outcome& outcome) {
  const ElementNames names(session);
  const Object* use = command.target;
  const Object* reference = command.replacement;
  auto refuse = [&](const std::string& why) {
    outcome.word = "refused";
    outcome.message = why;
  };
  if (!IsUse(use))
    return refuse(Quoted(names.Label(use)) + " is no use of a reference: replace takes an instance (its id, or its "
                  "alias path)");
  const bool representation = use->Kind() == ObjectKind::RepInstance;
  if (reference->Kind() != (representation ? ObjectKind::RepReference : ObjectKind::Reference))
    return refuse(Quoted(names.Label(reference)) + " is no " +
                  (representation ? "representation reference" : "product reference") + ": the use " +
                  Quoted(names.Label(use)) + " takes one; name a reference by its id");
  outcome.word = "ok";
  if (ReferenceOfUse(session, use) == reference) {
    edits.replacements.erase(use);
    outcome.answer = ReplaceAnswer{use, reference, true};
    return;
  }
  const auto before = edits.replacements.find(use);
  const std::optional<const Object*> previous =
      before == edits.replacements.end() ? std::nullopt : std::optional<const Object*>(before->second);
  edits.replacements[use] = reference;
  const CopyResult result(session, edits);
  for (const CopyProblem& problem : result.Problems())
    if (problem.kind == "cycle" && problem.component == use) {
      if (previous) edits.replacements[use] = *previous;
      else edits.replacements.erase(use);
      return refuse(problem.text);
    }
  outcome.answer = ReplaceAnswer{use, reference, false};
}

}  // namespace



void RunCopyCommand(const Command& command, const CopySession& session, CopyEdits& edits, Outcome& outcome) {
  switch (command.verb) {
    case Verb::Naming: return RunNaming(command, edits, outcome);
    case Verb::Rename: return RunRename(command, session, edits, outcome);
    case Verb::Replace: return RunReplace(command, session, edits, outcome);
    default: break;
  }
  CopyAnswer answer;
  answer.copy = std::make_shared<const CopyResult>(session, edits);
  if (command.verb == Verb::Check) answer.problems = CheckCopy(session, *answer.copy);
  outcome.word = "ok";
  outcome.answer = std::move(answer);
}

std::string SummaryLine(const CopyResult& result) {
  auto count = [](int n, const char* one, const char* many) {
    return Thousands(n) + " " + (n == 1 ? one : many);
  };
  std::string line = "creates " + count(result.Creates(), "part", "parts") + ", reuses " + Thousands(result.Reuses()) +
                     " (" + count(result.ReuseUses(), "use", "uses") + "), leaves out " + Thousands(result.LeavesOut());
  if (result.Replaced() > 0) line += "; " + count(result.Replaced(), "use", "uses") + " replaced";
  if (result.Undecided() > 0) line += "; " + count(result.Undecided(), "use", "uses") + " undecided (see check)";
  return line;
}

void PrintResult(std::ostream& out, const CopySession& session, const CopyResult& result) {
  const ElementNames names(session);
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const CopyNode& node : result.Nodes()) {
    heads.push_back(std::string(static_cast<std::size_t>(node.depth) * 2, ' ') + Printable(names.Label(node.holder)));
    width = std::max(width, Width(heads.back()));
  }
  for (std::size_t i = 0; i < result.Nodes().size(); ++i) {
    const CopyNode& node = result.Nodes()[i];
    std::string what;
    const BomRow* row = node.row >= 0 ? &result.Rows()[static_cast<std::size_t>(node.row)] : nullptr;
    auto named = [&](const BomRow& r) { return Printable(r.newId) + " " + Printable(Quoted(r.newName)); };
    switch (node.action) {
      case CopyAction::Duplicate: what = "new " + named(*row); break;
      case CopyAction::Reuse: what = "reuse the original " + named(*row); break;
      case CopyAction::Exclude: what = "left out"; break;
      case CopyAction::Undecided: what = StatusWord(node.status) + ": the original " + named(*row); break;
      case CopyAction::Replace:
        what = std::string("replaced by ") + (row->action == CopyAction::Duplicate ? "new " : "the original ") +
               named(*row);
        break;
    }
    out << "  " << heads[i] << std::string(width - Width(heads[i]) + 2, ' ') << what << "\n";
  }
  out << SummaryLine(result) << "\n";
}

void PrintProblems(std::ostream& out, const std::vector<CopyProblem>& problems) {
  if (problems.empty()) {
    out << "check: no problem\n";
    return;
  }
  out << "check: " << problems.size() << (problems.size() == 1 ? " problem" : " problems") << "\n";
  for (const CopyProblem& problem : problems) out << "  " << problem.kind << ": " << Printable(problem.text) << "\n";
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void WriteBomCsv(std::ostream& out, const CopySession& session, const CopyResult& result) {
  const ElementNames names(session);
  out << "original id,original name,new id,new name,action,quantity in copy,quantity in original\r\n";
  for (const BomRow& row : result.Rows()) {
    const std::string name = names.AliasTextOf(row.original).value_or("");
    out << CsvField(names.IdOf(row.original)) << ',' << CsvField(name) << ',' << CsvField(row.newId) << ','
        << CsvField(row.newName) << ',' << ActionWord(row.action) << ',' << row.copyQuantity << ','
        << row.originalQuantity << "\r\n";
  }
}

OrderedJson CopyJson(const CopySession& session, const CopyEdits& edits, const CopyResult& result,
                     const std::vector<CopyProblem>& problems) {
  JsonTree tree;
  WriteCopyJson(tree, ElementNames(session), edits, result, problems);
  return tree.Take();
}

}  // namespace plan
