// The STEP reader in a process of its own (see StepImport.h). The child reads the file
// and writes its answer to a pipe: 'S' and the structure, 'E' and a FileError's message,
// 'M' for an allocation failure, 'X' and any other exception's message; each text as its
// length and its bytes. The parent reads the pipe to its end, then waits for the child: a
// child that ends by a signal, or with no whole answer, refuses the file.
#include "StepImport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "StructureFile.h"

namespace plan {
namespace {

class Writer {
 public:
  void Byte(char tag) { out_.push_back(tag); }
  void Number(std::int64_t number) {
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    out_.append(bytes, sizeof number);
  }
  void Text(const std::string& text) {
    Number(static_cast<std::int64_t>(text.size()));
    out_.append(text);
  }
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote; any read past the end marks the answer incomplete.
class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  // No read went past the end.
  bool Ok() const { return ok_; }
  // Read whole: no read went past the end, and nothing is left.
  bool Whole() const { return ok_ && at_ == in_.size(); }
  char Byte() {
    if (at_ >= in_.size()) return Short();
    return in_[at_++];
  }
  std::int64_t Number() {
    std::int64_t number = 0;
    if (in_.size() - at_ < sizeof number) return Short();
    std::memcpy(&number, in_.data() + at_, sizeof number);
    at_ += sizeof number;
    return number;
  }
  std::string Text() {
    const std::int64_t size = Number();
    if (size < 0 || static_cast<std::uint64_t>(size) > in_.size() - at_) return Short(), std::string();
    std::string text = in_.substr(at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return text;
  }

 private:
  char Short() {
    ok_ = false;
    at_ = in_.size();
    return 0;
  }
  const std::string& in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void WriteStructure(Writer& out, const StepStructure& structure) {
  out.Byte('S');
  out.Number(static_cast<std::int64_t>(structure.products.size()));
  for (const StepProduct& product : structure.products) {
    out.Text(product.productId);
    out.Text(product.name);
    out.Number(product.entity);
  }
  out.Number(static_cast<std::int64_t>(structure.usages.size()));
  for (const StepUsage& usage : structure.usages) {
    out.Number(usage.parent);
    out.Number(usage.child);
    out.Text(usage.name);
    out.Number(usage.entity);
  }
  out.Number(static_cast<std::int64_t>(structure.warnings.size()));
  for (const std::string& warning : structure.warnings) out.Text(warning);
}

StepStructure ReadStructure(Reader& in) {
  StepStructure structure;
  for (std::int64_t n = in.Number(), k = 0; k < n && in.Ok(); ++k) {
    StepProduct product;
    product.productId = in.Text();
    product.name = in.Text();
    product.entity = static_cast<long>(in.Number());
    structure.products.push_back(std::move(product));
  }
  for (std::int64_t n = in.Number(), k = 0; k < n && in.Ok(); ++k) {
    StepUsage usage;
    usage.parent = static_cast<int>(in.Number());
    usage.child = static_cast<int>(in.Number());
    usage.name = in.Text();
    usage.entity = static_cast<long>(in.Number());
    structure.usages.push_back(std::move(usage));
  }
  for (std::int64_t n = in.Number(), k = 0; k < n && in.Ok(); ++k) structure.warnings.push_back(in.Text());
  return structure;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// What the child runs: the answer, written whole, then the child's end. A test can make
// the child crash or stop early through SORVEL_PLAN_STEP_READER_FAULT ("crash", "exit"),
// since no file is known to crash the reader every time.
[[noreturn]] void RunChild(int fd, const std::string& path, const std::string& shown, bool verbose,
                           const std::string& codePage) {
  if (const char* fault = std::getenv("SORVEL_PLAN_STEP_READER_FAULT")) {
    if (std::strcmp(fault, "crash") == 0) std::abort();
    if (std::strcmp(fault, "exit") == 0) _exit(3);
  }
  Writer out;
  try {
    WriteStructure(out, ReadStepProducts(path, shown, verbose, codePage));
  } catch (const FileError& error) {
    out = Writer();
    out.Byte('E');
    out.Text(error.what());
  } catch (const std::bad_alloc&) {
    out = Writer();
    out.Byte('M');
  } catch (const std::exception& error) {
    out = Writer();
    out.Byte('X');
    out.Text(error.what());
  }
  _exit(WriteAll(fd, out.Bytes()) ? 0 : 1);
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = strsignal(signal);
    return "crashed on it (signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string()) +
           ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "stopped on it without an answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "gave no whole answer";
}

}  // namespace

StepStructure ReadStepProductsApart(const std::string& path, const std::string& shown, bool verbose,
                                    const std::string& codePage) {
  int fds[2];
  if (pipe(fds) != 0) throw FileError(shown + ": cannot start the STEP reader: " + std::strerror(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    throw FileError(shown + ": cannot start the STEP reader: " + std::strerror(error));
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], path, shown, verbose, codePage);
  }
  close(fds[1]);
  const std::string answer = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  Reader in(answer);
  const char tag = in.Byte();
  const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ended && tag == 'S') {
    StepStructure structure = ReadStructure(in);
    if (in.Whole()) return structure;
  } else if (ended && (tag == 'E' || tag == 'X')) {
    std::string message = in.Text();
    if (in.Whole()) {
      if (tag == 'E') throw FileError(message);
      throw std::runtime_error(message);
    }
  } else if (ended && tag == 'M' && in.Whole()) {
    throw std::bad_alloc();
  }
  throw FileError(shown + ": the STEP reader " + HowItEnded(status) +
                  ": the file is damaged, or holds what the reader cannot take");
}

}  // namespace plan
