// The JSON document's "copy" written one row at a time: the naming scheme, the summary,
// the bill of materials, the tree and the problems, as the copy's commands give it
// whole (CopyJson), to a JsonStream or a JsonTree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CopyResult.h"
#include "Names.h"

namespace plan {

// The pieces, each one small value.
nlohmann::ordered_json CopyNamingJson(const NamingScheme& scheme);
nlohmann::ordered_json CopySummaryJson(const CopyResult& result);
nlohmann::ordered_json CopyProblemJson(const ElementNames& names, const CopyProblem& problem);
// The problems of `check`, as its answer.
nlohmann::ordered_json CopyProblemsJson(const ElementNames& names, const std::vector<CopyProblem>& problems);

// A row of the bill of materials and a place of the tree, the most numerous pieces,
// written without making a value of them.
template <class Out>
void WriteBomRow(Out& out, const ElementNames& names, const BomRow& row) {
  out.BeginObject();
  out.Key("originalId");
  out.String(names.DocumentIdOf(row.original));
  out.Key("originalName");
  if (const std::optional<std::string> name = names.AliasTextOf(row.original)) out.String(*name);
  else out.Null();
  out.Key("newId");
  out.String(row.newId);
  out.Key("newName");
  out.String(row.newName);
  out.Key("action");
  out.String(ActionWord(row.action));
  out.Key("copyQuantity");
  out.Number(row.copyQuantity);
  out.Key("originalQuantity");
  out.Number(row.originalQuantity);
  out.End();
}

template <class Out>
void WriteCopyNode(Out& out, const ElementNames& names, const CopyNode& node) {
  out.BeginObject();
  out.Key("component");
  out.String(names.DocumentIdOf(node.holder));
  out.Key("action");
  out.String(ActionWord(node.action));
  out.Key("row");
  if (node.row >= 0) out.Number(node.row);
  else out.Null();
  out.Key("parent");
  if (node.parent >= 0) out.Number(node.parent);
  else out.Null();
  out.End();
}

// The copy's tree, as the document's "result" and the answer of `result`.
template <class Out>
void WriteCopyTree(Out& out, const ElementNames& names, const CopyResult& result) {
  out.BeginArray();
  for (const CopyNode& node : result.Nodes()) WriteCopyNode(out, names, node);
  out.End();
}

template <class Out>
void WriteCopyJson(Out& out, const ElementNames& names, const CopyEdits& edits, const CopyResult& result,
                   const std::vector<CopyProblem>& problems) {
  out.BeginObject();
  out.Key("naming");
  out.Value(CopyNamingJson(edits.naming));
  out.Key("summary");
  out.Value(CopySummaryJson(result));
  out.Key("bom");
  out.BeginArray();
  for (const BomRow& row : result.Rows()) WriteBomRow(out, names, row);
  out.End();
  out.Key("result");
  WriteCopyTree(out, names, result);
  out.Key("problems");
  out.BeginArray();
  for (const CopyProblem& problem : problems) out.Value(CopyProblemJson(names, problem));
  out.End();
  out.End();
}

}  // namespace plan
