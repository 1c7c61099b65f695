// STEP files for the tests, written by Open CASCADE's own writer from an assembly built
// in code, so that the import is tested on what a CAD system's exporter really writes.
#pragma once

#include <string>
#include <vector>

namespace steptest {

// A bicycle-rack assembly:
//   Rack (top)
//     Side.1, Side.2, Side.3  three usages of the sub-assembly Side
//     Cross                    the sub-assembly Crossbar
//   Side:     Bolt, and Plate (a part whose shape is a compound of two solids)
//   Crossbar: Bolt            (Bolt is used under two sub-assemblies)
// `schema` is Open CASCADE's write.step.schema ("AP214IS", "AP242DIS"; its AP203 writer
// leaks, and AP203 input is covered by a hand-written text).
// Written in a child process; false when the writer fails.
bool WriteRackAssembly(const std::string& path, const std::string& schema);

// A Part 21 text (AP214) of products and assembly usages, written as a CAD system's
// exporter writes its product structure, for what a test needs exactly and Open
// CASCADE's writer would not write: given product ids, repeated ids, escapes, long
// names, long cycles. Ids and names are the text between the quotes, as it stands in
// the file (a quote doubled, escapes such as \X2\00E9\X0\ as they are). Product k is the
// definition #(10 + 3k + 2); usages follow.
struct Part21Product {
  std::string id;
  std::string name;
};
struct Part21Usage {
  int parent;  // index into the products
  int child;
  std::string name;
};
// What Open CASCADE's own reader (into an XCAF document) makes of a STEP file: one line
// per product, "product NAME", and one per usage, "NAME > NAME" (parent > child), in
// sorted order; empty when the file cannot be read. Read in a child process.
std::vector<std::string> ReadAssemblyOutline(const std::string& path);

std::string Part21Text(const std::vector<Part21Product>& products, const std::vector<Part21Usage>& usages);

}  // namespace steptest
