// SorvelExploreServices: opening a component in a navigator window of the document
// type that suits it. Static functions only; no object of this class is ever made.
#pragma once

#include "SorvelExport.h"
#include "TOVComponentModel.h"

class SORVEL_API SorvelExploreServices {
 public:
  // Opens the component in a navigator window of the document type that suits it (in a
  // new window when `newWindow` or the user's preference says so). 0 when the component
  // has no navigate factory; else the result of opening the navigator.
  static HRESULT Explore(TOVIPLMComponent* component, int newWindow);

 private:
  // 1 when the current window is a PPR navigator window.
  static unsigned char isPPR();

  SorvelExploreServices() = delete;
  friend class SorvelExploreServicesTestPeer;
};
