// Test access to the private members of SorvelExploreServices.
#pragma once

#include "SorvelExploreServices.h"

class SorvelExploreServicesTestPeer {
 public:
  static unsigned char isPPR() { return SorvelExploreServices::isPPR(); }
};
