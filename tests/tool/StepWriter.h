// STEP files for the tests, written by Open CASCADE's own writer from an assembly built
// in code, so that the import is tested on what a CAD system's exporter really writes.
#pragma once

#include <string>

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

}  // namespace steptest
