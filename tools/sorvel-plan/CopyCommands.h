// The copy's commands (`result`, `summary`, `check`, `naming`, `rename`, `replace`) and
// the writers of the copy's result: its tree, its one-line summary, its problems, its
// bill of materials as CSV (RFC 4180) and everything of it in the JSON document.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "CopyResult.h"
#include "Names.h"
#include "Outcome.h"
#include "PlanJson.h"

namespace plan {

// Runs one of the copy's commands: its answer into the outcome, which the sinks render.
void RunCopyCommand(const Command& command, const CopySession& session, CopyEdits& edits, Outcome& outcome);

// "creates N parts, reuses M (K uses), leaves out L", and what is replaced or undecided.
std::string SummaryLine(const CopyResult& result);
void PrintResult(std::ostream& out, const CopySession& session, const CopyResult& result);

// "check: no problem", or the problems, one per line.
void PrintProblems(std::ostream& out, const std::vector<CopyProblem>& problems);

// The bill of materials as CSV: a header line, then one line per reference of the copy
// (and per reference it leaves out, with 0 in the copy), CRLF line ends.
void WriteBomCsv(std::ostream& out, const CopySession& session, const CopyResult& result);
// One CSV field, quoted when it holds a comma, a double quote, CR or LF.
std::string CsvField(const std::string& text);

// The JSON document's "copy": the naming scheme, the summary, the bill of materials, the
// tree and the problems.
OrderedJson CopyJson(const CopySession& session, const CopyEdits& edits, const CopyResult& result,
                     const std::vector<CopyProblem>& problems);

}  // namespace plan
