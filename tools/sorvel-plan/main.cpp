// sorvel-plan: copy decisions on product-structure files, through the Sorvel library on
// the platform stand-in. The whole run happens on a thread with a large stack: the
// library's walks and the status propagation recurse once per level and per related
// component, and a structure file of any shape must not overflow the stack.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "Options.h"
#include "Output.h"
#include "Program.h"
#include "Sample.h"

namespace {

constexpr std::size_t kStackBytes = std::size_t(1) << 30;

struct Run {
  const plan::Options* options;
  int status = 1;
};

void* RunOnThread(void* argument) {
  Run& run = *static_cast<Run*>(argument);
  try {
    run.status = plan::RunProgram(*run.options);
  } catch (const std::bad_alloc&) {
    std::cerr << "sorvel-plan: out of memory\n";
    run.status = 1;
  } catch (const std::exception& error) {
    std::cerr << "sorvel-plan: internal error: " << error.what() << "\n";
    run.status = 1;
  }
  return nullptr;
}

// What went to standard output must have reached it: a failed write or flush (a full
// disk) fails the run, with a message. A reader that has gone (a closed pipe) only
// ended the output: the run's status stands, and nothing is said (Output.h).
int Finished(int status) {
  const int error = plan::FinishStandardOutput();
  if (error == 0 || error == EPIPE) return status;
  std::cerr << "sorvel-plan: writing to standard output failed: " << std::strerror(error) << "\n";
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  plan::WatchStandardOutput();
  plan::Options options;
  std::string error;
  if (!plan::ParseOptions(argc, argv, options, error)) {
    std::cerr << "sorvel-plan: " << error << "\nTry 'sorvel-plan --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << plan::HelpText();
    return Finished(0);
  }
  if (options.version) {
    std::cout << plan::VersionText();
    return Finished(0);
  }
  if (options.printSample) {
    std::cout << plan::SampleText();
    return Finished(0);
  }

  Run run{&options};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  const int made = pthread_create(&thread, &attributes, RunOnThread, &run);
  pthread_attr_destroy(&attributes);
  if (made != 0) {
    // Not enough address space for the large stack: run here.
    RunOnThread(&run);
  } else {
    pthread_join(thread, nullptr);
  }
  return Finished(run.status);
}
