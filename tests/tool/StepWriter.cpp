/*
 * Makes STEP files for the tests and reads such files back as sorted text lines. Open CASCADE runs
 * in forked children: the writer reports through its exit code alone, the reader through a pipe
 * and its exit code. In the child, Write builds an XCAF document from the parts up and hands it to
 * the STEP writer, while Outline loads a file into such a document and lists its products and
 * usages. Part21Text needs neither child nor library, since it only joins strings.
 */
#include "StepWriter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

namespace steptest {

namespace {

TopLoc_Location Shifted(double x, double y, double z) {
  gp_Trsf move;
  move.SetTranslation(gp_Vec(x, y, z));
  return TopLoc_Location(move);
}

TDF_Label Named(const TDF_Label& label, const char* name) {
  TDataStd_Name::Set(label, name);
  return label;
}

bool Write(const std::string& path, const std::string& schema);

}  // namespace

// The writer runs in a child process that ends with _exit: Open CASCADE's writer keeps
// some of what it allocates for good, and that must not count as a leak of the tests
// (the leak check runs at a normal exit only).
bool WriteRackAssembly(const std::string& path, const std::string& schema) {
  // The child gets a copy of what std::cout still buffers. Emptying it before the fork keeps that
  // text from being printed twice if the child ever flushes.
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The writer's statistics are not the tests' output.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    const bool written = Write(path, schema);
    _exit(written ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  // A child that a signal ended has no exit code, so a crash in the writer also gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

std::vector<std::string> Outline(const std::string& path) {
  STEPCAFControl_Controller::Init();
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  std::vector<std::string> lines;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) return lines;
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence all;
  // Gives sub-assemblies and parts as well as the top assembly, each once however often it is
  // used. The library's sequences count from 1.
  shapes->GetShapes(all);
  for (Standard_Integer i = 1; i <= all.Length(); ++i) {
    const TDF_Label& label = all.Value(i);
    lines.push_back("product " + NameOf(label));
    TDF_LabelSequence components;
    // Direct components only: a deeper usage is listed when the loop reaches its own parent. A
    // part has none and adds no usage line.
    shapes->GetComponents(label, components);
    for (Standard_Integer k = 1; k <= components.Length(); ++k) {
      TDF_Label referred;
      if (shapes->GetReferredShape(components.Value(k), referred))
        lines.push_back(NameOf(label) + " > " + NameOf(referred));
    }
  }
  application->Close(document);
  // Sorting frees the result from the label order. Equal lines stay, so three usages of Side in
  // Rack give "Rack > Side" three times.
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::vector<std::string> ReadAssemblyOutline(const std::string& path) {
  std::cout.flush();
  int lines[2];
  if (pipe(lines) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(lines[0]);
    Message::DefaultMessenger()->ChangePrinters().Clear();
    std::string text;
    for (const std::string& line : Outline(path)) text += line + "\n";
    const bool done = write(lines[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(done ? 0 : 1);
  }
  // The parent must give up its own write end, or the read below would never see the end of the
  // pipe.
  close(lines[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting: a child with more text than the pipe holds blocks in write
  // until someone reads, and a parent already in waitpid would wait forever.
  for (ssize_t n; (n = read(lines[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(lines[0]);
  int status = 0;
  // A STEP file that cannot be read still ends the child with 0, but with no text, so that case
  // gives an empty result too.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    out.push_back(text.substr(from, end - from));
  return out;
}

std::string Part21Text(const std::vector<Part21Product>& products, const std::vector<Part21Usage>& usages) {
  std::string text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('sorvel tests'),'2;1');\n"
      "FILE_NAME('generated.stp','2026-01-01T00:00:00',('sorvel tests'),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
      "#1=APPLICATION_CONTEXT('automotive design');\n"
      "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#1);\n"
      "#3=PRODUCT_CONTEXT('',#1,'mechanical');\n#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n";
  auto number = [](std::size_t n) { return "#" + std::to_string(n); };
  for (std::size_t k = 0; k < products.size(); ++k) {
    // Product k takes three numbers from 10 + 3k: for k = 2, the product is #16, its formation #17
    // and its definition #18.
    const std::size_t at = 10 + 3 * k;
    text += number(at) + "=PRODUCT('" + products[k].id + "','" + products[k].name + "','',(#3));\n";
    text += number(at + 1) + "=PRODUCT_DEFINITION_FORMATION('A',''," + number(at) + ");\n";
    text += number(at + 2) + "=PRODUCT_DEFINITION('design',''," + number(at + 1) + ",#4);\n";
  }
  // Usages are numbered on from the last definition: two products end at #15, so the first usage
  // is #16.
  const std::size_t first = 10 + 3 * products.size();
  // A usage links the definitions of two products, hence the + 2: parent 1 is #15. The indexes are
  // taken as given, so cycles and self-use can be written, and both must lie within `products`.
  for (std::size_t u = 0; u < usages.size(); ++u)
    text += number(first + u) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO" + std::to_string(u + 1) + "','" +
            usages[u].name + "',''," + number(10 + 3 * static_cast<std::size_t>(usages[u].parent) + 2) + "," +
            number(10 + 3 * static_cast<std::size_t>(usages[u].child) + 2) + ",$);\n";
  return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

namespace {

bool Write(const std::string& path, const std::string& schema) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());

  const TDF_Label bolt = Named(shapes->AddShape(BRepPrimAPI_MakeBox(1, 1, 4).Shape(), Standard_False), "Bolt");
  BRep_Builder builder;
  TopoDS_Compound plateShape;
  builder.MakeCompound(plateShape);
  builder.Add(plateShape, BRepPrimAPI_MakeBox(10, 10, 1).Shape());
  builder.Add(plateShape, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 2), 10, 10, 1).Shape());
  // Standard_False keeps the shape one part; the compound would otherwise be split into an
  // assembly of its two boxes.
  const TDF_Label plate = Named(shapes->AddShape(plateShape, Standard_False), "Plate");

  // A component refers to a label that already exists, so the assemblies are made after their
  // parts, and Rack last.
  const TDF_Label side = Named(shapes->NewShape(), "Side");
  shapes->AddComponent(side, bolt, Shifted(1, 1, 0));
  shapes->AddComponent(side, plate, Shifted(0, 0, 0));
  const TDF_Label crossbar = Named(shapes->NewShape(), "Crossbar");
  shapes->AddComponent(crossbar, bolt, Shifted(5, 0, 0));

  const TDF_Label rack = Named(shapes->NewShape(), "Rack");
  // AddComponent returns the label of the usage, so "Side.2", at x = 40, names that usage and
  // leaves the name of Side alone.
  for (int k = 1; k <= 3; ++k) Named(shapes->AddComponent(rack, side, Shifted(20.0 * k, 0, 0)), ("Side." + std::to_string(k)).c_str());
  Named(shapes->AddComponent(rack, crossbar, Shifted(0, 20, 0)), "Cross");
  // Rebuilds the assemblies' shapes from their components, so it follows the last AddComponent.
  shapes->UpdateAssemblies();

  // The schema is read when the writer makes its model: set it once the settings exist.
  STEPCAFControl_Controller::Init();
  if (!Interface_Static::SetCVal("write.step.schema", schema.c_str())) return false;
  STEPCAFControl_Writer writer;
  writer.SetNameMode(Standard_True);
  const bool transferred = writer.Transfer(document, STEPControl_AsIs);
  const bool written = transferred && writer.Write(path.c_str()) == IFSelect_RetDone;
  application->Close(document);
  return written;
}

}  // namespace

}  // namespace steptest
