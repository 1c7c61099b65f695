// The application frame as Sorvel sees it: command headers and their availability, the
// application layout with its frame windows, the editors that windows show, the
// navigator window, and the navigator's selected-editor slot.
//
// Ownership: layouts, windows and command headers belong to the frame; callers never
// release or delete them. An editor is a platform object (it answers queries, and a
// handle on it holds one reference); the pointers the frame gives for editors carry no
// reference. A command header created with `new` registers itself with the frame, which
// owns it from its construction on.
#pragma once

#include <cstddef>
#include <new>

#include "TOVComponentModel.h"

// ---- Command headers -------------------------------------------------------------------

// Sets the availability of the command header of that name (0: unavailable).
TOV_PLATFORM_API HRESULT TOVAfrSetCHAvailability(const TOVString& headerName, int availability);

class TOVCommandHeaderOwner;

// A command header of the frame, identified by its identifier.
class TOV_PLATFORM_API TOVCommandHeader {
 public:
  // A new header, registered with the frame under `identifier`; the frame owns it.
  TOVCommandHeader(const TOVString& identifier, const TOVString& resourceName, const TOVString& commandName,
                   void* argument, int mode);
  TOVCommandHeader(const TOVCommandHeader&) = delete;
  TOVCommandHeader& operator=(const TOVCommandHeader&) = delete;

  // The registered header of that identifier, or null.
  static TOVCommandHeader* GetHeaderFromList(const TOVString& identifier, unsigned char mode);

  virtual void BecomeAvailable();
  virtual void BecomeUnavailable();

  const TOVString& GetID() const { return identifier_; }

  // Headers are allocated by the frame. The nothrow form gives null when the frame
  // cannot make a header; the plain form throws std::bad_alloc then.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, const std::nothrow_t&) noexcept;

 protected:
  // Only the frame destroys a header.
  virtual ~TOVCommandHeader();

 private:
  friend class TOVCommandHeaderOwner;
  TOVString identifier_;
};

// ---- Layouts, windows, editors ------------------------------------------------------------

class TOVFrmEditor;

// A window of the application frame.
class TOV_PLATFORM_API TOVFrmWindow {
 public:
  TOVFrmWindow(const TOVFrmWindow&) = delete;
  TOVFrmWindow& operator=(const TOVFrmWindow&) = delete;

  // The editor that the window shows, or null.
  virtual TOVFrmEditor* GetWindowEditor() = 0;
  // Non-zero when the window is of that class or of a class derived from it.
  virtual int IsAKindOf(const char* className) const = 0;

 protected:
  TOVFrmWindow() = default;
  virtual ~TOVFrmWindow() = default;
};

// A navigator window: a frame window that shows a tree.
class TOV_PLATFORM_API TOVLumoFrmWindow : public TOVFrmWindow {
 public:
  // The current window of the application layout when it is a navigator window, or null.
  static TOVLumoFrmWindow* GetCurrentWindow();
  // The class name that IsAKindOf recognises for navigator windows.
  static const char* ClassName();
  // A handle to the object at the root of the window's tree; null when the tree is empty.
  virtual TOVBaseUnknown_var GetRoot() = 0;

 protected:
  TOVLumoFrmWindow() = default;
};

// The application's layout of frame windows.
class TOV_PLATFORM_API TOVFrmLayout {
 public:
  TOVFrmLayout(const TOVFrmLayout&) = delete;
  TOVFrmLayout& operator=(const TOVFrmLayout&) = delete;

  // The application's current layout, or null.
  static TOVFrmLayout* GetCurrentLayout();
  // The layout's current window, or null.
  virtual TOVFrmWindow* GetCurrentWindow() = 0;

 protected:
  TOVFrmLayout() = default;
  virtual ~TOVFrmLayout() = default;
};

// An editor: what a window shows. It is a platform object, so it can be queried (an
// editor may be a component set, for instance).
class TOV_PLATFORM_API TOVFrmEditor : public virtual TOVBaseUnknown {
 public:
  // The editor of the current window, or null.
  static TOVFrmEditor* GetCurrentEditor();
};

class TOV_PLATFORM_API TOVZOLNavUtilities {
 public:
  // The navigator's selected-editor slot: an editor pointer, or null.
  static TOVFrmEditor*& SelectedEditor();

 private:
  TOVZOLNavUtilities() = delete;
};
