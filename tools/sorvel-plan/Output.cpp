#include "Output.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>
#include <streambuf>

namespace plan {

namespace {

// An unbuffered stream buffer over C's stdout (what std::cout has by default), which
// keeps the reason of the first write that failed.
class WatchedBuffer final : public std::streambuf {
 public:
  int Error() const { return error_; }
  void Failed(int reason) {
    if (error_ == 0) error_ = reason != 0 ? reason : EIO;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) return Fail();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), stdout);
    if (written < static_cast<std::size_t>(count)) Fail();
    return static_cast<std::streamsize>(written);
  }
  int sync() override { return std::fflush(stdout) == 0 ? 0 : (Fail(), -1); }

 private:
  int_type Fail() {
    Failed(errno);
    return traits_type::eof();
  }

  int error_ = 0;
};

// Never destroyed: std::cout is flushed at the very end of the program, after every
// static object of ours is gone, and its buffer must still be there then.
WatchedBuffer& Buffer() {
  alignas(WatchedBuffer) static unsigned char storage[sizeof(WatchedBuffer)];
  static WatchedBuffer* const buffer = new (storage) WatchedBuffer;
  return *buffer;
}

// Whether standard output is a pipe or socket whose reader has gone, for a failure
// whose reason was not seen (one of C's stdout writes, outside std::cout).
bool ReaderGone() {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  pollfd ready{STDOUT_FILENO, POLLOUT, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLERR) != 0;
}

}  // namespace

void WatchStandardOutput() {
  signal(SIGPIPE, SIG_IGN);
  std::cout.rdbuf(&Buffer());
}

bool StandardOutputClosed() { return Buffer().Error() == EPIPE; }

int FinishStandardOutput() {
  std::cout.flush();
  errno = 0;
  if (std::fflush(stdout) != 0) Buffer().Failed(errno);
  if (Buffer().Error() == 0 && (std::ferror(stdout) || !std::cout)) Buffer().Failed(ReaderGone() ? EPIPE : EIO);
  return Buffer().Error();
}

}  // namespace plan
