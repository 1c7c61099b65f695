// The type services of the stand-in and their setup API: user types (IsA, IsZOLDEC),
// knowledge types (RetrieveKnowledgeType, DoesObjectSupportsType), representation
// characteristics (IsMandatory, IsOnceInstanciable) and entity-relation objects
// (IsItEntiteRelation).
//
// The type model:
// - An object carries two sets of interned type names: its user types, which IsA
//   answers, and its knowledge types, which DoesObjectSupportsType answers. SetTypes
//   gives both at once (the usual case: a document is of the user type and of the
//   knowledge type "DOCUMENTS"); SetUserTypes and SetKnowledgeTypes give one only.
//   Types are flat: an object is of exactly the types it was given, none is implied.
// - Every type test answers from Object::TypeSource(): an occurrence answers as its
//   instance does, a root occurrence as its reference does. Types and flags are set on
//   those objects; setting them on an occurrence is refused (std::logic_error).
// - Flags, on the same source: Dec (IsZOLDEC), EntityRelation (IsItEntiteRelation),
//   Mandatory and OnceInstanciable. The last two belong to a representation reference
//   (an object of that kind or one that answers the representation-reference
//   interface); asked of a representation instance they are answered by its reference;
//   asked of anything else they fail with E_FAIL and leave the flag untouched. Setting
//   them on a representation instance is refused: set them on its reference.
// - RetrieveKnowledgeType knows every name of KnownTypeNames(), plus any name a fixture
//   declares with DeclareKnowledgeType; any other name fails (E_FAIL, null handle). It
//   gives one type object per name and world (a world object answering TOVIType only,
//   whose GetTypeName is the name), so that two look-ups give the same object. The
//   setters refuse an unknown name, so that a misspelt fixture cannot pass silently.
// - Outputs set "when" something holds (DoesObjectSupportsType, IsMandatory,
//   IsOnceInstanciable) are written only then: 1 when it holds, the caller's preset
//   otherwise.
// - Cost: an object's types are bit masks over the world's known names. IsA compares
//   the name asked with the object's own few type names; DoesObjectSupportsType tests
//   one bit of the type object's index; RetrieveKnowledgeType finds a constant name
//   again by its pointer (checked against the name). None allocates or hashes a string.
//
// Faults: RetrieveKnowledgeType, IsA and DoesObjectSupportsType take faults by type
// name (World::FailByName; DoesObjectSupportsType by the name of the type passed);
// DoesObjectSupportsType also by object (World::Fail, the knowledge object passed, not
// its type source), so that a type test can fail for one object only; a fault for the
// name is found before one for the object. IsZOLDEC, IsItEntiteRelation, IsMandatory
// and IsOnceInstanciable take faults by object (the object passed, not its type source). A faulted IsA, IsZOLDEC or IsItEntiteRelation
// answers 0; a faulted test leaves its flag untouched and answers the fault's code; a
// faulted RetrieveKnowledgeType gives the fault's first object (or null).
#pragma once

#include <string>
#include <vector>

#include "StandinWorld.h"

namespace standin {

enum class TypeFlag { Mandatory, OnceInstanciable, Dec, EntityRelation };

// Gives `object` these names as user types and as knowledge types (added to those it has).
void SetTypes(World& world, Object* object, const std::vector<std::string>& names);
void SetUserTypes(World& world, Object* object, const std::vector<std::string>& names);
void SetKnowledgeTypes(World& world, Object* object, const std::vector<std::string>& names);
void SetFlag(World& world, Object* object, TypeFlag flag, bool on = true);

// Every type name the knowledge layer knows in any world.
const std::vector<std::string>& KnownTypeNames();
// Makes one more name known in this world.
void DeclareKnowledgeType(World& world, const std::string& name);
// The type object RetrieveKnowledgeType gives for a known name (no reference handed out).
Object* KnowledgeType(World& world, const std::string& name);

}  // namespace standin
