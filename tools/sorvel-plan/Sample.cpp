// The bundled sample: a bicycle whose structure puts every copy rule to work, and the
// scenario that runs when sorvel-plan is started without a file. --print-sample writes
// it out as a starting point for one's own files.
#include "Sample.h"

namespace plan {

// Returns a string literal, so the pointer stays valid for the whole run and the caller frees
// nothing. The commands build on each other: the rim's exclusion comes after the front wheel is
// reused, since both wheels have to hold it back, and the why on the rear wheel comes after the
// rim's duplication, which it explains. Moving or dropping one command can therefore make the
// remarks between the others untrue.
const char* SampleText() {
  // The raw literal needs no C++ escapes, but the text must not contain its own closing mark, and
  // a quote inside a JSON string still needs JSON's backslash. Each instance names a reference id
  // in "of" and its father's reference id in "in". Front and rear are both of "wheel", so the
  // single rim.1 is reached as Bike/Front wheel/Rim and as Bike/Rear wheel/Rim. Most commands
  // spell such paths from aliases, while "occurrences rim" and "set load-case exclude" use ids:
  // renaming either kind means changing the commands too. The standard flag sits on three
  // instances, bolt.1, bolt.2 and tyre.1, and on no reference.
  return R"json({
  "description": "A bicycle: a wheel used twice, representations of each nature, documents in a folder, a simulation category, validation objects, a DEC object and standard parts.",
  "references": [
    {"id": "bike", "alias": "Bike"},
    {"id": "frame", "alias": "Frame"},
    {"id": "frame-geometry", "alias": "Frame geometry", "representation": true, "mandatory": true},
    {"id": "bolt", "alias": "M6 bolt"},
    {"id": "wheel", "alias": "Wheel"},
    {"id": "wheel-drawing", "alias": "Wheel drawing", "representation": true, "onceInstantiable": true},
    {"id": "rim", "alias": "Rim"},
    {"id": "rim-mesh", "alias": "Rim mesh", "representation": true},
    {"id": "tyre", "alias": "Tyre"},
    {"id": "tyre-notes", "alias": "Tyre notes", "representation": true, "types": ["LPPrivateRepReference"]},
    {"id": "paint", "alias": "Paint spec", "dec": true},
    {"id": "documents", "alias": "Documents", "folder": "reference"},
    {"id": "manual", "alias": "Assembly manual", "types": ["DOCUMENTS"]},
    {"id": "requirements", "alias": "Requirements", "types": ["PLMDMTDocument", "Requirement Specification"]},
    {"id": "analysis", "alias": "Stress analysis", "types": ["SIMObjSimulationCategoryReference"]},
    {"id": "load-case", "alias": "Load case", "types": ["SIMObjSimulationObjectGeneric"]},
    {"id": "fe-model", "alias": "FE model", "representation": true, "types": ["SIMObjSimulationRepReference"]},
    {"id": "review", "alias": "Design review", "types": ["DMUValidationReviewInstance"]},
    {"id": "check", "alias": "Clearance check", "types": ["DMUValidationCheck"]},
    {"id": "context", "alias": "Review context", "types": ["DMUValidationContext"]}
  ],
  "instances": [
    {"id": "frame.1", "alias": "Frame", "of": "frame", "in": "bike"},
    {"id": "front", "alias": "Front wheel", "of": "wheel", "in": "bike"},
    {"id": "rear", "alias": "Rear wheel", "of": "wheel", "in": "bike"},
    {"id": "paint.1", "alias": "Paint spec", "of": "paint", "in": "bike", "dec": true},
    {"id": "documents.1", "alias": "Documents", "of": "documents", "in": "bike", "folder": "instance"},
    {"id": "analysis.1", "alias": "Stress analysis", "of": "analysis", "in": "bike", "types": ["SIMObjSimulationCategoryInstance"]},
    {"id": "review.1", "alias": "Design review", "of": "review", "in": "bike", "types": ["DMUValidationReviewInstance"]},
    {"id": "check.1", "alias": "Clearance check", "of": "check", "in": "bike", "types": ["DMUValidationCheck"]},
    {"id": "context.1", "alias": "Review context", "of": "context", "in": "bike", "types": ["DMUValidationContext"]},
    {"id": "geometry.1", "alias": "Frame geometry.1", "of": "frame-geometry", "in": "frame"},
    {"id": "bolt.1", "alias": "M6 bolt.1", "of": "bolt", "in": "frame", "isStandard": true},
    {"id": "bolt.2", "alias": "M6 bolt.2", "of": "bolt", "in": "frame", "isStandard": true},
    {"id": "rim.1", "alias": "Rim", "of": "rim", "in": "wheel"},
    {"id": "tyre.1", "alias": "Tyre", "of": "tyre", "in": "wheel", "isStandard": true},
    {"id": "drawing.1", "alias": "Wheel drawing.1", "of": "wheel-drawing", "in": "wheel"},
    {"id": "mesh.1", "alias": "Rim mesh.1", "of": "rim-mesh", "in": "rim"},
    {"id": "notes.1", "alias": "Tyre notes.1", "of": "tyre-notes", "in": "tyre", "types": ["LPPrivateRepReference"]},
    {"id": "manual.1", "alias": "Assembly manual", "of": "manual", "in": "documents", "types": ["DOCUMENTS"]},
    {"id": "requirements.1", "alias": "Requirements", "of": "requirements", "in": "documents", "types": ["PLMDMTDocument", "Requirement Specification"]},
    {"id": "load-case.1", "alias": "Load case", "of": "load-case", "in": "analysis", "types": ["SIMObjSimulationObjectGeneric"]},
    {"id": "fe-model.1", "alias": "FE model.1", "of": "fe-model", "in": "analysis"}
  ],
  "window": {"root": "bike"},
  "operation": {"reuseStandard": true},
  "commands": [
    "show",
    "# Duplicating the bike carries duplication down; the DEC object and the review context refuse it.",
    "set Bike duplicate",
    "set Bike/Front wheel/Tyre reuse",
    "# Reusing the wheel: the rear wheel shares its reference, and what a reused wheel holds is reused in place.",
    "set Bike/Front wheel reuse",
    "# The rim's fathers are the two wheels, reused now: they hold its exclusion back, and nothing is stored.",
    "set Bike/Rear wheel/Rim exclude",
    "allowed Bike/Paint spec",
    "set Bike/Paint spec duplicate",
    "# A document may not be excluded, unless SORVEL_ExcludeDocument is set; a requirements document may.",
    "allowed Bike/Documents/Assembly manual",
    "allowed Bike/Documents/Requirements",
    "# The dialog's query forbids excluding the manual, the rules' check does not: set says so, and the dialog would not offer it.",
    "set Bike/Documents/Assembly manual exclude",
    "set Bike/Documents/Assembly manual duplicate",
    "# Duplicating the rim carries duplication up to the wheels, and the tyre is reused again.",
    "set Bike/Rear wheel/Rim duplicate",
    "# why tells how a status came about: the rim's duplication reached the rear wheel, one of the rim's two fathers.",
    "why Bike/Rear wheel",
    "occurrences rim",
    "# The load case belongs to the stress analysis: a simulation's objects stay in the copy.",
    "set load-case exclude",
    "# After simulation: standard parts, validation and DEC objects are reused where the rules allow.",
    "after-simulate",
    "show"
  ]
}
)json";
}

}  // namespace plan
