// The JSON document's "copy" written one row at a time: the naming scheme, the summary,
// the bill of materials, the tree and the problems, as the copy's commands give it
// whole (CopyJson), to a JsonStream or a JsonTree.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "CopyResult.h"
#include "Names.h"

namespace plan {

// The pieces, each one small value.
nlohmann::ordered_json CopyNamingJson(const NamingScheme& scheme);
nlohmann::ordered_json CopySummaryJson(const CopyResult& result);
nlohmann::ordered_json BomRowJson(const ElementNames& names, const BomRow& row);
nlohmann::ordered_json CopyNodeJson(const ElementNames& names, const CopyNode& node);
nlohmann::ordered_json CopyProblemJson(const ElementNames& names, const CopyProblem& problem);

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
  for (const BomRow& row : result.Rows()) out.Value(BomRowJson(names, row));
  out.End();
  out.Key("result");
  out.BeginArray();
  for (const CopyNode& node : result.Nodes()) out.Value(CopyNodeJson(names, node));
  out.End();
  out.Key("problems");
  out.BeginArray();
  for (const CopyProblem& problem : problems) out.Value(CopyProblemJson(names, problem));
  out.End();
  out.End();
}

}  // namespace plan
