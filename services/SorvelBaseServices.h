// SorvelBaseServices: the copy's activity query, the switching of the client commands
// that a copy does not support, and the copy dialog's geometry preferences.
// Static functions only; no object of this class is ever made.
#pragma once

#include "SorvelExport.h"
#include "TOVComponentModel.h"

class TOVVidFraDialogBox;

class SORVEL_API SorvelBaseServices {
 public:
  // Tells whether the copy services are active: always 1.
  static unsigned char IsSorvelActive();
  // Switches the unsupported commands off (0) or back on (any other value).
  static HRESULT SetNotSupportedCommandAvailability(int availability);
  // Restores a copy dialog's geometry and minimized state from the user's preferences.
  static void ReadDialogBoxPreference(TOVVidFraDialogBox* dialog);
  // Saves a copy dialog's geometry and minimized state to the user's preferences.
  static void WriteDialogBoxPreference(TOVVidFraDialogBox* dialog);

 private:
  SorvelBaseServices() = delete;
  friend class SorvelBaseServicesTestPeer;
};
