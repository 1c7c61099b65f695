#include "SorvelBaseServices.h"

unsigned char SorvelBaseServices::IsSorvelActive() { return 1; }
