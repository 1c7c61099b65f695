// Reading a STEP file's product structure with Open CASCADE: the file is parsed into
// its entity model (no geometry is transferred), then the product definitions and the
// assembly usages are taken from the model in file order.
#include "StepImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unordered_map>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>
#include <Standard_Failure.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TCollection_HAsciiString.hxx>

#include "StepInstanceNames.h"
#include "StructureFile.h"
#include "Text.h"

namespace plan {

bool StepInputBuilt() { return true; }

namespace {

// Calls `visit` with each entity of type T in the model, in file order.
template <class T, class Visit>
void EachEntity(const Handle(StepData_StepModel)& model, Visit visit) {
  const int count = model->NbEntities();
  for (int i = 1; i <= count; ++i) {
    const Handle(T) entity = Handle(T)::DownCast(model->Value(i));
    if (!entity.IsNull()) visit(entity);
  }
}

std::string TextOf(const Handle(TCollection_HAsciiString)& text) {
  return text.IsNull() ? std::string() : std::string(text->ToCString());
}

// While it lives, what the library writes (through its messenger, or straight to
// standard output) goes to standard error when verbose, else nowhere.
class QuietLibrary {
 public:
  explicit QuietLibrary(bool verbose) : verbose_(verbose) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int target = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);

    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    printers_ = messenger->Printers();
    messenger->ChangePrinters().Clear();
    if (verbose) {
      Handle(Message_PrinterOStream) printer = new Message_PrinterOStream("cerr", Standard_False, Message_Trace);
      printer->SetToColorize(Standard_False);
      messenger->AddPrinter(printer);
    }
  }
  ~QuietLibrary() {
    std::cout.flush();
    if (verbose_) std::cout << std::endl;  // the reader's last line has no end of its own
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    messenger->ChangePrinters() = printers_;
  }
  QuietLibrary(const QuietLibrary&) = delete;
  QuietLibrary& operator=(const QuietLibrary&) = delete;

 private:
  bool verbose_;
  int saved_ = -1;
  Message_SequenceOfPrinters printers_;
};

[[noreturn]] void Refuse(const std::string& shown, const std::string& problem) {
  throw FileError(shown + ": " + problem);
}

void CheckReadable(const std::string& path, const std::string& shown) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) Refuse(shown, std::string("cannot read the STEP file: ") + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) Refuse(shown, "cannot read the STEP file: it is a directory");
  if (!S_ISREG(info.st_mode)) Refuse(shown, "cannot read the STEP file: it is not a regular file");
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Refuse(shown, std::string("cannot read the STEP file: ") + std::strerror(errno));
  close(fd);
  if (info.st_size == 0) Refuse(shown, "the STEP file is empty");
}

// The reader cannot be given a file that defines an entity name twice (see
// StepInstanceNames.h).
void CheckNamesDefinedOnce(const std::string& path, const std::string& shown) {
  std::string error;
  const RedefinedName twice = FirstRedefinedName(path, error);
  if (!error.empty()) Refuse(shown, "cannot read the STEP file: " + error);
  if (!twice.name.empty())
    Refuse(shown, twice.name + ": the entity name is defined twice, on lines " + std::to_string(twice.firstLine) +
                      " and " + std::to_string(twice.secondLine) + " (each entity of a STEP file has a name of its own)");
}

// The first entity-level failure the parse recorded, as "#N: message".
std::string FirstFailure(const STEPControl_Reader& reader, const Handle(StepData_StepModel)& model) {
  Interface_CheckIterator checks = reader.WS()->ModelCheckList();
  for (checks.Start(); checks.More(); checks.Next()) {
    const Handle(Interface_Check)& check = checks.Value();
    if (!check->HasFailed()) continue;
    std::string where;
    const Handle(Standard_Transient)& entity = check->Entity();
    if (!entity.IsNull() && !model.IsNull() && model->Number(entity) > 0)
      where = "#" + std::to_string(model->IdentLabel(entity)) + ": ";
    return where + TextOf(check->Fail(1, Standard_True));
  }
  return std::string();
}

}  // namespace

StepStructure ReadStepProducts(const std::string& path, const std::string& shown, bool verbose) {
  CheckReadable(path, shown);
  CheckNamesDefinedOnce(path, shown);

  STEPControl_Reader reader;
  IFSelect_ReturnStatus status = IFSelect_RetFail;
  {
    QuietLibrary quiet(verbose);
    try {
      status = reader.ReadFile(path.c_str());
    } catch (const Standard_Failure& failure) {
      Refuse(shown, std::string("not a readable STEP file: ") + failure.GetMessageString());
    }
  }
  if (status == IFSelect_RetVoid) Refuse(shown, "the STEP file holds no entities");
  if (status != IFSelect_RetDone)
    Refuse(shown, "not a STEP file, or a damaged or truncated one (the Part 21 reader gave up)");
  const Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull() || model->NbEntities() == 0) Refuse(shown, "the STEP file holds no entities");

  StepStructure structure;
  std::unordered_map<const Standard_Transient*, int> productIndex;
  EachEntity<StepBasic_ProductDefinition>(model, [&](const Handle(StepBasic_ProductDefinition)& definition) {
    StepProduct product;
    product.entity = model->IdentLabel(definition);
    const Handle(StepBasic_ProductDefinitionFormation) formation = definition->Formation();
    const Handle(StepBasic_Product) of = formation.IsNull() ? Handle(StepBasic_Product)() : formation->OfProduct();
    if (of.IsNull())
      Refuse(shown, "#" + std::to_string(product.entity) +
                        ": a product definition whose formation or product is missing");
    product.productId = TextOf(of->Id());
    product.name = TextOf(of->Name());
    productIndex.emplace(definition.get(), static_cast<int>(structure.products.size()));
    structure.products.push_back(std::move(product));
  });

  EachEntity<StepRepr_NextAssemblyUsageOccurrence>(model, [&](const Handle(StepRepr_NextAssemblyUsageOccurrence)& usage) {
    StepUsage out;
    out.entity = model->IdentLabel(usage);
    out.name = TextOf(usage->Name());
    auto indexOf = [&](const Handle(StepBasic_ProductDefinition)& definition) {
      auto it = definition.IsNull() ? productIndex.end() : productIndex.find(definition.get());
      return it == productIndex.end() ? -1 : it->second;
    };
    out.parent = indexOf(usage->RelatingProductDefinition());
    out.child = indexOf(usage->RelatedProductDefinition());
    if (out.parent < 0 || out.child < 0)
      Refuse(shown, "#" + std::to_string(out.entity) + ": the assembly usage " + Quoted(out.name) + " names a " +
                        (out.parent < 0 ? "parent" : "child") +
                        " that is missing (no product definition of the file is there)");
    structure.usages.push_back(std::move(out));
  });

  if (structure.products.empty()) {
    const std::string failure = FirstFailure(reader, model);
    Refuse(shown, "the STEP file holds no product definition" +
                      (failure.empty() ? std::string() : " (first problem: " + Printable(failure) + ")"));
  }
  return structure;
}

}  // namespace plan
