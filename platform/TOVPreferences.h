// User preferences and the dialog toolkit as Sorvel sees them.
//
// A preference repository is a named store of values under text keys, kept per user;
// it belongs to the platform (callers never release or delete it) and is written out
// only by SaveRepository. The dialog toolkit's classes are the pieces of a dialog box
// whose geometry the copy dialog keeps in the preferences.
#pragma once

#include "TOVComponentModel.h"

// ---- Preference repositories ------------------------------------------------------------

class TOV_PLATFORM_API TOVSysPreferenceRepository {
 public:
  TOVSysPreferenceRepository(const TOVSysPreferenceRepository&) = delete;
  TOVSysPreferenceRepository& operator=(const TOVSysPreferenceRepository&) = delete;

  // The user's repository of that name, or null when it cannot be had.
  static TOVSysPreferenceRepository* GetPreferenceRepository(const TOVString& name);

  // Fill values[0..count) from what is stored under `key`; what is not filled keeps
  // its preset. S_OK when all `count` values were filled, S_FALSE when fewer were
  // stored, E_FAIL when nothing of that type is stored under the key.
  virtual HRESULT ReadPreference(const TOVString& key, float* values, int count) = 0;
  virtual HRESULT ReadPreference(const TOVString& key, int* values, int count) = 0;
  // Store values[0..count) under `key`, replacing what was stored there.
  virtual HRESULT WritePreference(const TOVString& key, const float* values, int count) = 0;
  virtual HRESULT WritePreference(const TOVString& key, const int* values, int count) = 0;
  // Write the whole repository out, under its own name when `name` is null.
  virtual HRESULT SaveRepository(const char* name = nullptr) = 0;

 protected:
  TOVSysPreferenceRepository() = default;
  virtual ~TOVSysPreferenceRepository() = default;
};

// ---- Dialog toolkit -------------------------------------------------------------------------

// A point or a size in the plane.
class TOV_PLATFORM_API TOVMathPoint2Df {
 public:
  TOVMathPoint2Df() = default;
  TOVMathPoint2Df(float xValue, float yValue) : x(xValue), y(yValue) {}
  float x = 0.0f;
  float y = 0.0f;
};

// What every layout constraint has.
class TOV_PLATFORM_API TOVVidLayConstraints {
 public:
  // Non-zero when the constrained widget is laid out compactly.
  int GetCompactFlag() const { return compact_; }
  void SetCompactFlag(int compact) { compact_ = compact; }

 private:
  int compact_ = 0;
};

// Places a widget by attaching its sides: each side at an offset in pixels and at a
// percentage of its container. -1 leaves that attachment unset.
class TOV_PLATFORM_API TOVVidLaySideAttachConstraints : public TOVVidLayConstraints {
 public:
  float left = -1.0f;
  float top = -1.0f;
  float right = -1.0f;
  float bottom = -1.0f;
  float leftPercent = -1.0f;
  float topPercent = -1.0f;
  float rightPercent = -1.0f;
  float bottomPercent = -1.0f;

  // The offsets, in pixels, added to the percent positions.
  void GetOffsetForPercentPositioning(int& xOffset, int& yOffset) const {
    xOffset = xPercentOffset_;
    yOffset = yPercentOffset_;
  }
  void SetOffsetForPercentPositioning(int xOffset, int yOffset) {
    xPercentOffset_ = xOffset;
    yPercentOffset_ = yOffset;
  }

 private:
  int xPercentOffset_ = 0;
  int yPercentOffset_ = 0;
};

// A window of the dialog toolkit: a size and a minimized state.
class TOV_PLATFORM_API TOVVidFraWindow {
 public:
  explicit TOVVidFraWindow(const TOVString& name);
  virtual ~TOVVidFraWindow();
  TOVVidFraWindow(const TOVVidFraWindow&) = delete;
  TOVVidFraWindow& operator=(const TOVVidFraWindow&) = delete;

  void GetDimension(TOVMathPoint2Df& dimension) const;
  void SetDimension(const TOVMathPoint2Df& dimension);
  unsigned char GetMinimizeFlag() const;
  void SetMinimizeFlag(unsigned char minimized);

 protected:
  const TOVString& WindowName() const { return name_; }

 private:
  TOVString name_;
  TOVMathPoint2Df dimension_;
  unsigned char minimized_ = 0;
};

// A dialog box: a named window that floats where its float constraint places it.
class TOV_PLATFORM_API TOVVidFraDialogBox : public TOVVidFraWindow {
 public:
  explicit TOVVidFraDialogBox(const TOVString& name);
  ~TOVVidFraDialogBox() override;

  TOVString GetName() const;
  TOVVidLaySideAttachConstraints GetFloatConstraints() const;
  void SetFloatConstraint(const TOVVidLaySideAttachConstraints& constraint);

 private:
  TOVVidLaySideAttachConstraints floatConstraint_;
};
