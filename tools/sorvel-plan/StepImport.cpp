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
#include <sstream>
#include <unordered_map>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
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

#include "ReadWhole.h"
#include "StepEscapes.h"
#include "StepInstanceNames.h"
#include "StructureFile.h"
#include "Text.h"

namespace plan {

// StepImportMissing.cpp defines this function and ReadStepProducts as well, so a program links one
// of the two files, not both.
bool StepInputBuilt() { return true; }

const std::vector<std::string>& StepCodePages() {
  // The reader's read.step.codepage values for 8-bit and multi-byte code pages.
  static const std::vector<std::string> pages{
      "CP1250",    "CP1251",    "CP1252",    "CP1253",    "CP1254",    "CP1255",    "CP1256",    "CP1257",
      "CP1258",    "iso8859-1", "iso8859-2", "iso8859-3", "iso8859-4", "iso8859-5", "iso8859-6", "iso8859-7",
      "iso8859-8", "iso8859-9", "CP850",     "SJIS",      "EUC",       "GB"};
  return pages;
}

namespace {

// Calls `visit` with each entity of type T in the model, in file order.
template <class T, class Visit>
void EachEntity(const Handle(StepData_StepModel)& model, Visit visit) {
  // The model numbers its entities from 1 to NbEntities inclusive. DownCast gives a null handle
  // for an entity of another type, and a subtype of T is visited too.
  const int count = model->NbEntities();
  for (int i = 1; i <= count; ++i) {
    const Handle(T) entity = Handle(T)::DownCast(model->Value(i));
    if (!entity.IsNull()) visit(entity);
  }
}

std::string TextOf(const Handle(TCollection_HAsciiString)& text) {
  return text.IsNull() ? std::string() : std::string(text->ToCString());
}

// Watches what the reader says through its messenger for the failures that a refusal
// should name, which the reader reports only there: its scanner's input buffer
// overflowing on a token too long for it (a name of some 16,000 characters).
class FailureWatch final : public Message_Printer {
 public:
  bool BufferOverflowed() const { return overflowed_; }

 protected:
  void send(const TCollection_AsciiString& text, const Message_Gravity) const override {
    if (text.Search("input buffer overflow") > 0) overflowed_ = true;
  }

 private:
  mutable bool overflowed_ = false;
};

// While it lives, what the library writes (through its messenger, or straight to
// standard output) goes to standard error when verbose, else nowhere; `watch` sees
// its messenger's messages either way.
class QuietLibrary {
 public:
  QuietLibrary(bool verbose, const Handle(FailureWatch)& watch) : verbose_(verbose) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int target = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);

    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    printers_ = messenger->Printers();
    messenger->ChangePrinters().Clear();
    messenger->AddPrinter(watch);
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

// The code page the reader decodes a file's 8-bit bytes with, set for one read (the
// setting is the process's) and put back after it.
class CodePage {
 public:
  explicit CodePage(const std::string& name) {
    if (name.empty()) return;
    saved_ = Interface_Static::CVal(kSetting);
    set_ = Interface_Static::SetCVal(kSetting, name.c_str()) != 0;
  }
  ~CodePage() {
    if (!saved_.empty()) Interface_Static::SetCVal(kSetting, saved_.c_str());
  }
  bool Set() const { return set_; }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

 private:
  static constexpr const char* kSetting = "read.step.codepage";
  std::string saved_;
  bool set_ = false;
};

// The reader's spelling of a code page named in any case; empty for none.
std::string CodePageName(const std::string& given) {
  for (const std::string& page : StepCodePages())
    if (Lower(page) == Lower(given)) return page;
  return std::string();
}

// Warnings of bad escapes given one by one, then counted.
constexpr std::size_t kEscapeWarnings = 10;

[[noreturn]] void Refuse(const std::string& shown, const std::string& problem) {
  throw FileError(shown + ": " + problem);
}

// The kind of file is settled before the open, since opening a pipe with no writer would block.
// The size is tested last, so an empty file without read permission is reported as unreadable, not
// as empty.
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
  if (twice.emptyElementLine > 0)
    Refuse(shown, "line " + std::to_string(twice.emptyElementLine) +
                      ": a list has an empty element (an absent value is written $): the file is damaged");
  if (!twice.name.empty())
    Refuse(shown, twice.name + ": the entity name is defined twice, on lines " + std::to_string(twice.firstLine) +
                      " and " + std::to_string(twice.secondLine) + " (each entity of a STEP file has a name of its own)");
}

// The first entity-level failure the parse recorded, as "#N: message".
std::string FirstFailure(const STEPControl_Reader& reader, const Handle(StepData_StepModel)& model) {
  // Entries that carry warnings alone are passed over. The "#N: " prefix is added when the failing
  // entity belongs to the model; a failure of the file as a whole gives its message alone, and no
  // failure gives an empty string.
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

StepStructure ReadStepProducts(const std::string& path, const std::string& shown, bool verbose,
                               const std::string& codePage) {
  CheckReadable(path, shown);
  CheckNamesDefinedOnce(path, shown);
  const std::string page = codePage.empty() ? std::string() : CodePageName(codePage);
  if (!codePage.empty() && page.empty()) Refuse(shown, "unknown code page " + Quoted(codePage));

  // Raw 8-bit bytes are kept as \xNN unless a code page says how to read them, and the
  // escapes that would decode to no printable character are mended; the reader then
  // reads the mended text.
  StepStructure structure;
  std::string text, error;
  if (!ReadWholeFile(path, text, error)) Refuse(shown, "cannot read the STEP file: " + error);
  EightBitRepair eightBit;
  if (page.empty() && KeepEightBitBytes(text, eightBit)) {
    text = std::move(eightBit.text);
    structure.warnings.push_back(
        shown + ": " + (eightBit.firstEntity > 0 ? "#" + std::to_string(eightBit.firstEntity) : std::string("the header")) +
        (eightBit.entities > 1 ? " and " + Thousands(eightBit.entities - 1) + " more entities hold" : " holds") +
        " bytes that are not UTF-8 (raw 8-bit text, not the standard's escapes): each such byte is read as \\xNN, "
        "so that no two names become one; --step-codepage NAME reads them in the file's code page (such as CP1251)");
  }
  EscapeRepair repair;
  const bool repaired = RepairEscapes(text, repair) || eightBit.entities > 0;
  if (repaired && repair.text.empty()) repair.text = std::move(text);
  text.clear();
  text.shrink_to_fit();
  for (std::size_t k = 0; k < repair.problems.size() && k < kEscapeWarnings; ++k)
    structure.warnings.push_back(shown + ": " + repair.problems[k]);
  if (repair.problems.size() > kEscapeWarnings)
    structure.warnings.push_back(shown + ": " + Thousands(static_cast<long>(repair.problems.size() - kEscapeWarnings)) +
                                 " more escapes that decode to no printable character are read as U+FFFD");

  STEPControl_Reader reader;
  const CodePage setting(page);
  if (!page.empty() && !setting.Set()) Refuse(shown, "the STEP reader does not take the code page " + Quoted(page));
  IFSelect_ReturnStatus status = IFSelect_RetFail;
  const Handle(FailureWatch) watch = new FailureWatch;
  {
    QuietLibrary quiet(verbose, watch);
    try {
      if (repaired) {
        std::istringstream mended(std::move(repair.text));
        status = reader.ReadStream(path.c_str(), mended);
      } else {
        status = reader.ReadFile(path.c_str());
      }
    } catch (const Standard_Failure& failure) {
      Refuse(shown, std::string("not a readable STEP file: ") + failure.GetMessageString());
    }
  }
  if (watch->BufferOverflowed())
    Refuse(shown, "a name or other value of the file is too long for the Part 21 reader (its scanner's input "
                  "buffer overflowed; Open CASCADE's reader holds about 16,000 characters in one value)");
  if (status == IFSelect_RetVoid) Refuse(shown, "the STEP file holds no entities");
  if (status != IFSelect_RetDone)
    Refuse(shown, "not a STEP file, or a damaged or truncated one (the Part 21 reader gave up)");
  const Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull() || model->NbEntities() == 0) Refuse(shown, "the STEP file holds no entities");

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
