// One copy run on a built scene, through the library's public operations only: the
// copy roots, the desk start, the statuses and settings the file stores on the new
// desk's operation, and the whole structure as the retrieval lists it (the plan's
// elements). Everything the library hands out is released as soon as it is read; the
// objects kept here are the world's, uncounted. What the plan's objects are called
// (aliases, labels, ids, paths) is ElementNames' (Names.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "StructureFile.h"
#include "TOVResult.h"
#include "WorldBuilder.h"

namespace plan {

class CauseRecord;

// One line of the plan: a structure element as the retrieval listed it, or a folder
// that the retrieval leaves out while it lists what the folder holds.
struct Element {
  standin::Object* reference = nullptr;
  standin::Object* instance = nullptr;  // null for a copy root
  standin::Object* father = nullptr;    // the father's reference; null for a copy root
  int depth = 0;
  int parent = -1;                      // element index
  bool folder = false;                  // not listed: a folder shown for its contents
  // The object whose status the line shows.
  standin::Object* Holder() const { return instance ? instance : reference; }
};

class CopySession {
 public:
  CopySession(const StructureModel& model, Scene& scene);
  ~CopySession();
  CopySession(const CopySession&) = delete;
  CopySession& operator=(const CopySession&) = delete;

  // Copy roots, desk start (flag 0), stored attributes, then the retrieval, whose
  // listing becomes the operation's rows for every selector the file gives none.
  // Failures of the library are reported on standard error and counted.
  void Start();

  standin::World& World() { return *scene_.world; }
  const StructureModel& Model() const { return model_; }
  const Scene& GetScene() const { return scene_; }
  const std::vector<Element>& Elements() const { return elements_; }
  const std::vector<standin::Object*>& CopyRoots() const { return copyRoots_; }
  int Failures() const { return failures_; }
  void CountFailure() { ++failures_; }

  // The structure as the scene built it (the file's model, and what a working area
  // adds), for the objects the scene made; nothing for any other object.
  // The components an alias path step reaches below a reference or a product instance:
  // the product instances, then the representation instances, its reference holds.
  std::vector<standin::Object*> ChildrenOf(const standin::Object* object) const;
  // The reference an instance lies in; null for anything else.
  standin::Object* FatherOf(const standin::Object* instance) const;
  // The instances of a reference, in the order they were made.
  std::vector<standin::Object*> InstancesOf(const standin::Object* reference) const;
  // The status stored for an object, -1 when none (or no desk).
  short StatusOf(const standin::Object* object) const;
  // The first plan element that shows an object, or -1; and how many show it.
  int ElementOf(const standin::Object* object) const;
  int PlacesOf(const standin::Object* object) const;

  // The work of placing folders: the references climbed through, and those gathered
  // into the roots' structures.
  long FolderSteps() const { return folderSteps_; }

  // Objects whose references are not back at 0, and what else a run must have closed:
  // one line each; empty when everything was released (plan::ReleaseProblems of its world).
  std::vector<std::string> ReleaseProblems() const;

 private:
  void BuildElements(std::vector<standin::Object*>& references, std::vector<standin::Object*>& instances,
                     std::vector<standin::Object*>& fathers);
  void ListWholeStructureByDefault();
  int FindOnPath(const std::vector<int>& path, const standin::Object* reference) const;
  bool InRootStructure(const standin::Object* reference);
  int AttachFolder(std::vector<int>& path, standin::Object* folder);
  int AddElement(std::vector<int>& path, int at, standin::Object* reference, standin::Object* instance,
                 standin::Object* father, bool folder);

  const StructureModel& model_;
  Scene& scene_;
  std::vector<standin::Object*> copyRoots_;
  std::vector<Element> elements_;
  // By holder's object id (the world numbers its objects densely): the first element
  // that shows it (-1: none) and how many do.
  struct Shown {
    int first = -1;
    int count = 0;
  };
  std::vector<Shown> shown_;
  std::size_t shownHolders_ = 0;
  const Shown* ShownOf(const standin::Object* object) const;
  // The current root's reference and the references at or below it (gathered when a
  // folder is first placed below that root).
  const standin::Object* rootReference_ = nullptr;
  std::unordered_set<const standin::Object*> rootStructure_;
  long folderSteps_ = 0;
  int failures_ = 0;
  // The record of causes, once asked for (Why.h: RecordCauses).
  std::unique_ptr<CauseRecord> causes_;
  friend void RecordCauses(CopySession& session);
  friend CauseRecord* Causes(CopySession& session);
  friend const CauseRecord* Causes(const CopySession& session);
};

// What a world still holds after a run: objects whose references are not back at 0,
// unlockers and performance events left open; one line each, empty when all is closed.
std::vector<std::string> ReleaseProblems(const standin::World& world);

// Prints "sorvel-plan: WHAT failed: 0x...." on standard error.
void ReportLibraryFailure(const std::string& what, HRESULT result);

}  // namespace plan
