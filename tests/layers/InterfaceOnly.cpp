// Compiled with the library's own include directories: the platform's interface
// headers are there.
#include "SorvelPropagationServices.h"
#include "TOVComponentModel.h"
#include "TOVDeskSession.h"
