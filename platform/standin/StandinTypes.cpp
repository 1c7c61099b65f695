// The stand-in's type services; the model is described in StandinTypes.h.
#include "StandinTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "StandinFaults.h"
#include "TOVTypeServices.h"

namespace standin {

namespace {

// Per world: the names the knowledge layer knows, each with an index (its bit in an
// object's type masks) and one type object, made on first look-up.
struct TypeState : World::Extension {
  // Types() sets this before it adds the built-in names, so they are added once per world, on the
  // first use of any type service.
  bool ready = false;
  // An index is a position in this list. Names are only appended, never removed, so an index kept
  // in a mask, a pointer slot or a type object stays valid.
  std::vector<int> known;                  // interned name by index
  std::unordered_map<int, int> indexOf;    // index by interned name
  // Grows together with known in AddKnown, so one index fits both vectors.
  std::vector<Object*> typeObjects;        // by index; null until looked up
  // RetrieveKnowledgeType's callers pass the same constant strings again and again: the
  // index last found for a pointer, in a slot chosen by the pointer (a later pointer may
  // take the slot over), checked against the name before it is used.
  struct PointerSlot {
    const char* name = nullptr;
    // Goes with a null name in an unused slot. It is no valid index, so a slot may be read only
    // after its name has matched a non-null pointer.
    int index = -1;
  };
  static constexpr std::size_t kPointerSlots = 64;
  std::array<PointerSlot, kPointerSlots> byPointer;
  // Types of index 32 and above, which do not fit in an object's masks.
  std::unordered_map<const Object*, std::vector<int>> userOverflow;
  // Kept apart from userOverflow because the two sets are asked separately: IsA reads the user
  // types, DoesObjectSupportsType the knowledge types.
  std::unordered_map<const Object*, std::vector<int>> knowledgeOverflow;
};

// The width of the std::uint32_t masks. Shifting by 32 or more would be undefined, so AddType and
// HasTypeIndex both branch on this limit.
constexpr int kMaskBits = 32;

// Gives the index of the name, adding it if it is new. The current size is offered as the index:
// with 26 names known, a new one gets 26, while for a repeated name emplace changes nothing and
// the old index comes back.
int AddKnown(World& world, TypeState& state, const std::string& name) {
  const int id = world.Intern(name);
  auto [it, added] = state.indexOf.emplace(id, static_cast<int>(state.known.size()));
  if (added) {
    state.known.push_back(id);
    state.typeObjects.push_back(nullptr);
  }
  return it->second;
}

// The way to reach the type state: it seeds the built-in names before anything else can be added,
// so they hold the lowest indexes in each world.
TypeState& Types(World& world) {
  TypeState& state = world.Ext<TypeState>();
  if (!state.ready) {
    state.ready = true;
    for (const std::string& name : KnownTypeNames()) AddKnown(world, state, name);
  }
  return state;
}

// The index of a known name, or -1.
int KnownIndex(World& world, TypeState& state, const std::string& name) {
  const int id = world.FindInterned(name);
  if (id < 0) return -1;
  // Being interned does not make a string a type name; only the ids in indexOf count.
  auto it = state.indexOf.find(id);
  return it == state.indexOf.end() ? -1 : it->second;
}

Object* TypeObjectAt(World& world, TypeState& state, int index) {
  // This is a reference into the vector, so no type name may be added before the assignment below:
  // a push_back could move the elements and leave it dangling.
  Object*& type = state.typeObjects[static_cast<std::size_t>(index)];
  if (!type) {
    const int id = state.known[static_cast<std::size_t>(index)];
    type = world.Bare(world.NameOf(id), {IID_TOVIType});
    // Lets GetTypeName and DoesObjectSupportsType go from the type object straight to its name and
    // mask bit, without a search.
    type->Links()->typeIndex = index;
  }
  return type;
}

Object* TypeObject(World& world, const std::string& name) {
  TypeState& state = Types(world);
  const int index = KnownIndex(world, state, name);
  return index < 0 ? nullptr : TypeObjectAt(world, state, index);
}

// RetrieveKnowledgeType's look-up: by the pointer first, then by name.
Object* TypeObject(World& world, const char* name) {
  // The name must not be null here: a null pointer would match an unused slot and index known with
  // -1.
  TypeState& state = Types(world);
  // The low three bits are dropped and the rest taken modulo 64, so addresses 512 bytes apart
  // share a slot: 0x1008 and 0x1208 both fall in slot 1.
  TypeState::PointerSlot& slot =
      state.byPointer[(reinterpret_cast<std::uintptr_t>(name) >> 3) % TypeState::kPointerSlots];
  // The same address may hold other text by now, for example in a reused buffer, so the text is
  // compared too. On a mismatch the search by name below decides.
  if (slot.name == name && world.NameOf(state.known[static_cast<std::size_t>(slot.index)]) == name)
    return TypeObjectAt(world, state, slot.index);
  const int index = KnownIndex(world, state, name);
  // A failed look-up is not cached, so a name declared later is found through the same pointer.
  if (index < 0) return nullptr;
  slot = TypeState::PointerSlot{name, index};
  return TypeObjectAt(world, state, index);
}

void AddType(std::uint32_t& mask, std::unordered_map<const Object*, std::vector<int>>& overflow,
             const Object* object, int index) {
  // Index 5 sets bit 0x20 in the mask; index 32 is the first to go to the overflow list.
  if (index < kMaskBits) {
    mask |= std::uint32_t{1} << index;
    return;
  }
  std::vector<int>& more = overflow[object];
  // Keeps the list free of duplicates, as setting a bit twice does for the mask.
  if (std::find(more.begin(), more.end(), index) == more.end()) more.push_back(index);
}

// The index must not be negative, since it is used as a shift count; DoesObjectSupportsType checks
// that first.
bool HasTypeIndex(std::uint32_t mask, const std::unordered_map<const Object*, std::vector<int>>& overflow,
                  const Object* object, int index) {
  if (index < kMaskBits) return (mask >> index) & 1u;
  if (overflow.empty()) return false;
  auto it = overflow.find(object);
  return it != overflow.end() && std::find(it->second.begin(), it->second.end(), index) != it->second.end();
}

// Whether the object has a type of this name: the object's few types are compared with
// the name, so that the test neither hashes nor allocates.
bool HasTypeNamed(const World& world, const TypeState& state, std::uint32_t mask,
                  const std::unordered_map<const Object*, std::vector<int>>& overflow, const Object* object,
                  std::string_view name) {
  // Clearing the lowest set bit each round visits just the types present: 10100 in binary gives
  // index 2, then 4, then stops. The loop condition also keeps zero away from __builtin_ctz, whose
  // result is undefined for it.
  for (std::uint32_t bits = mask; bits; bits &= bits - 1) {
    const int index = __builtin_ctz(bits);
    if (world.NameOf(state.known[static_cast<std::size_t>(index)]) == name) return true;
  }
  if (overflow.empty()) return false;
  auto it = overflow.find(object);
  if (it == overflow.end()) return false;
  for (int index : it->second)
    if (world.NameOf(state.known[static_cast<std::size_t>(index)]) == name) return true;
  return false;
}

// The text serves SetFlag's error message when the object is null or an occurrence.
const char* FlagKey(TypeFlag flag) {
  switch (flag) {
    case TypeFlag::Mandatory: return "mandatory";
    case TypeFlag::OnceInstanciable: return "onceInstanciable";
    case TypeFlag::Dec: return "dec";
    case TypeFlag::EntityRelation: return "entityRelation";
  }
  return "";
}

// The enumerator's value is the bit position, so it has to stay below 8 to fit in flagBits: value
// 2 gives 4.
std::uint8_t FlagBit(TypeFlag flag) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(flag)); }

bool HasFlag(const Object* object, TypeFlag flag) { return (object->flagBits & FlagBit(flag)) != 0; }

bool IsRepresentationReference(const Object* object) {
  return object->Kind() == ObjectKind::RepReference || object->Answers(IID_TOVIPLMNavRepReference);
}

// The object whose types and flags answer for `component`, or null for a foreign one.
Object* SourceOf(TOVBaseUnknown* component) {
  Object* object = component ? Object::From(component) : nullptr;
  // Reads go through TypeSource, so an occurrence answers with what was set on its instance, or on
  // its reference for a root.
  return object ? object->TypeSource() : nullptr;
}

// The representation reference that answers the characteristic tests for `component`.
Object* CharacteristicSource(TOVBaseUnknown* component) {
  Object* source = SourceOf(component);
  // An instance passes the question on to its reference. That pointer may be null, which the next
  // line turns into a null answer.
  if (source && source->Kind() == ObjectKind::RepInstance) source = source->reference;
  return source && IsRepresentationReference(source) ? source : nullptr;
}

// Wrong set-up is thrown as a logic_error instead of being ignored. Types put on an occurrence
// would never be read, because the look-ups ask its TypeSource.
void RequireTypable(const Object* object, const char* what) {
  if (!object) throw std::logic_error(std::string("standin: ") + what + " of a null object");
  if (object->Kind() == ObjectKind::Occurrence)
    throw std::logic_error(std::string("standin: ") + what + " of occurrence '" + object->DebugName() +
                           "': an occurrence answers as its instance (its reference for a root); set it there");
}

// Resolves every name before the caller stores any, so an unknown name throws while the object's
// types are still unchanged.
std::vector<int> KnownIndexes(World& world, const std::vector<std::string>& names) {
  TypeState& state = Types(world);
  std::vector<int> indexes;
  for (const std::string& name : names) {
    const int index = KnownIndex(world, state, name);
    if (index < 0)
      throw std::logic_error("standin: unknown type name '" + name + "' (declare it with DeclareKnowledgeType)");
    indexes.push_back(index);
  }
  return indexes;
}

// Only ever raises holds to 1. When the flag is clear the answer is S_OK and holds keeps the
// caller's value, so a caller has to start it at 0.
HRESULT Characteristic(const char* operation, TOVIPLMComponent* component, TypeFlag flag, unsigned char& holds) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  // Faults are asked for before the component is examined, so one can be delivered even for a null
  // or foreign component.
  if (const Fault* fault = world->Enter(operation, component ? Object::From(component) : nullptr))
    return fault->result;
  Object* source = CharacteristicSource(component);
  if (!source) return E_FAIL;
  if (HasFlag(source, flag)) holds = 1;
  return S_OK;
}

// These tests have no error code, so no world, an injected fault and a foreign component all
// answer 0. Unlike Characteristic, it does not step from a representation instance to its
// reference.
unsigned char FlagAnswer(const char* operation, TOVIPLMComponent* component, TypeFlag flag) {
  World* world = World::Current();
  if (!world) return 0;
  if (world->Enter(operation, component ? Object::From(component) : nullptr)) return 0;
  Object* source = SourceOf(component);
  return source && HasFlag(source, flag) ? 1 : 0;
}

}  // namespace

// The order fixes the indexes: these 26 names take 0 to 25, which leaves six mask bits for
// declared names. The seventh declared name gets index 32 and lives in the overflow lists.
const std::vector<std::string>& KnownTypeNames() {
  static const std::vector<std::string> names{
      // Folders, and the folder-explore types.
      "OSKFLD_FolderRootReference", "OSKFLD_FolderReference", "OSKFLD_FolderInstance", "OSKFLD_FOLDER_ROOT",
      "OSKFLD_FOLDER_REF",
      // Core structure types.
      "PLMCoreReference", "PLMCoreInstance", "PLMCoreRepReference", "PLMCoreRepInstance", "LPPrivateRepReference",
      // Documents.
      "DOCUMENTS", "PLMDMTDocument", "Requirement Specification",
      // Simulation.
      "SIMObjSimulationRepReference", "SIMObjSimulationV5RepInstanceGeneric", "SIMObjSimulationObjectGeneric",
      "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryInstance",
      // Validation.
      "DMUValidationContext", "DMUValidationExposedPresentation", "DMUValidationValidation",
      "DMUValidationReviewInstance", "DMUValidationReviewRepInstance", "DMUValidationCheck",
      "DMUValidationParticipants", "DMUValidationValidated"};
  return names;
}

// Declaring a known name again has no effect.
void DeclareKnowledgeType(World& world, const std::string& name) { AddKnown(world, Types(world), name); }

Object* KnowledgeType(World& world, const std::string& name) {
  Object* type = TypeObject(world, name);
  if (!type) throw std::logic_error("standin: unknown type name '" + name + "'");
  return type;
}

// Adds to the types the object already has; nothing here takes a type away.
void SetUserTypes(World& world, Object* object, const std::vector<std::string>& names) {
  RequireTypable(object, "user types");
  TypeState& state = Types(world);
  for (int index : KnownIndexes(world, names)) AddType(object->Links()->userTypeBits, state.userOverflow, object, index);
}

void SetKnowledgeTypes(World& world, Object* object, const std::vector<std::string>& names) {
  RequireTypable(object, "knowledge types");
  TypeState& state = Types(world);
  for (int index : KnownIndexes(world, names))
    AddType(object->Links()->knowledgeTypeBits, state.knowledgeOverflow, object, index);
}

// Both calls check the same object and names, so a bad one already throws in the first, before
// either set has changed.
void SetTypes(World& world, Object* object, const std::vector<std::string>& names) {
  SetUserTypes(world, object, names);
  SetKnowledgeTypes(world, object, names);
}

void SetFlag(World& /*world*/, Object* object, TypeFlag flag, bool on) {
  RequireTypable(object, FlagKey(flag));
  // These two flags are read through CharacteristicSource, which looks only at representation
  // references; set anywhere else they would never be seen. The other flags may sit on any object
  // but an occurrence.
  if (flag == TypeFlag::Mandatory || flag == TypeFlag::OnceInstanciable) {
    if (object->Kind() == ObjectKind::RepInstance)
      throw std::logic_error("standin: '" + object->DebugName() +
                             "' is a representation instance; its reference answers for it, set the flag there");
    if (!IsRepresentationReference(object))
      throw std::logic_error("standin: '" + object->DebugName() + "' is no representation reference");
  }
  // Touches one bit only, so the other flags of the object stay as they are.
  if (on) object->flagBits |= FlagBit(flag);
  else object->flagBits &= static_cast<std::uint8_t>(~FlagBit(flag));
}

}  // namespace standin

using standin::Object;
using standin::World;

namespace standin {
namespace {
// Shared by both IsA overloads. The type name is also what a fault is matched by, and a fault
// answers 0, the same as not having the type.
unsigned char IsOfUserType(TOVIPLMComponent* component, std::string_view typeName) {
  World* world = World::Current();
  if (!world) return 0;
  if (world->EnterByName("IsA", typeName)) return 0;
  Object* source = SourceOf(component);
  if (!source) return 0;
  const TypeState& state = Types(*world);
  const ObjectLinks* links = source->Links();
  // An object without links has no types, so it answers 0.
  return links && HasTypeNamed(*world, state, links->userTypeBits, state.userOverflow, source, typeName) ? 1 : 0;
}
}  // namespace
}  // namespace standin

unsigned char TOVPLMUserTypeServices::IsA(TOVIPLMComponent* component, TOVString typeName) {
  return standin::IsOfUserType(component, typeName.str());
}

unsigned char TOVPLMUserTypeServices::IsA(TOVIPLMComponent* component, const char* typeName) {
  // Building a string_view from a null pointer is undefined, so null is turned into an empty view
  // first.
  return standin::IsOfUserType(component, typeName ? std::string_view(typeName) : std::string_view());
}

unsigned char TOVPLMUserTypeServices::IsZOLDEC(TOVIPLMComponent* component) {
  return standin::FlagAnswer("IsZOLDEC", component, standin::TypeFlag::Dec);
}

HRESULT TOVKtxTypeProtectedServices::RetrieveKnowledgeType(const char* typeName, TOVIType_var& type) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  if (const standin::Fault* fault =
          world->EnterByName("RetrieveKnowledgeType", typeName ? std::string_view(typeName) : std::string_view())) {
    // A fault may supply a pointer as well as a result, so the output is set on this path too.
    TOVIType* given = nullptr;
    const HRESULT result = standin::GivePointer(*fault, given);
    type = TOVIType_var::Adopt(given);
    return result;
  }
  // The null check has to stay in front of TypeObject, which takes a non-null name.
  Object* found = typeName ? standin::TypeObject(*world, typeName) : nullptr;
  if (!found) {
    // Drops whatever the caller's variable held, so a failure cannot be mistaken for an earlier
    // result.
    type = nullptr;
    return E_FAIL;
  }
  World::Give(found);
  type = TOVIType_var::Adopt(found);
  return S_OK;
}

// The type object carries the index of its name, so the test is a bit test on the
// object's mask: no search, no allocation, and no reference taken on either argument.
HRESULT TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(const TOVIKtxObject_var& object,
                                                                         const TOVIType_var& type,
                                                                         unsigned char& supports) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* typeObject = type ? Object::From(type.get()) : nullptr;
  const standin::ObjectLinks* typeLinks = typeObject ? typeObject->Links() : nullptr;
  // Stays -1 for a missing type and for an object that carries no type index; state is then null
  // and must not be used.
  const int typeIndex = typeLinks ? typeLinks->typeIndex : -1;
  standin::TypeState* state = typeIndex < 0 ? nullptr : &standin::Types(*world);
  const std::string_view name =
      typeIndex < 0 ? std::string_view()
                    : std::string_view(world->NameOf(state->known[static_cast<std::size_t>(typeIndex)]));
  Object* asked = object ? Object::From(object.get()) : nullptr;
  // Comes before the argument checks, so a fault can be delivered for a null object or type as
  // well.
  if (const standin::Fault* fault = world->EnterByNameOrObject("DoesObjectSupportsType", name, asked))
    return fault->result;
  Object* source = asked ? asked->TypeSource() : nullptr;
  if (!source || !typeObject) return E_FAIL;
  const standin::ObjectLinks* links = source->Links();
  // Only the knowledge types are consulted, so a name given through SetUserTypes alone is not
  // supported here. Without a match the result is still S_OK and supports keeps the caller's
  // value.
  if (typeIndex >= 0 && links &&
      standin::HasTypeIndex(links->knowledgeTypeBits, state->knowledgeOverflow, source, typeIndex))
    supports = 1;
  return S_OK;
}

TOVString standin::Object::GetTypeName() {
  const standin::ObjectLinks* links = Links();
  // An object that is not a type object has no type name and gives an empty string.
  if (!links || links->typeIndex < 0) return TOVString();
  World& w = world();
  return TOVString(w.NameOf(standin::Types(w).known[static_cast<std::size_t>(links->typeIndex)]));
}

HRESULT TOVPLMRepCharacteristicServices::IsMandatory(TOVIPLMComponent*& reference, unsigned char& isMandatory) {
  return standin::Characteristic("IsMandatory", reference, standin::TypeFlag::Mandatory, isMandatory);
}

HRESULT TOVPLMRepCharacteristicServices::IsOnceInstanciable(TOVIPLMComponent*& reference,
                                                           unsigned char& isOnceInstanciable) {
  return standin::Characteristic("IsOnceInstanciable", reference, standin::TypeFlag::OnceInstanciable,
                                 isOnceInstanciable);
}

// Answers from the flag on the component's own type source, so an instance and its reference can
// differ.
unsigned char TOVPLMLifeERObjectServices::IsItEntiteRelation(TOVIPLMComponent* component) {
  return standin::FlagAnswer("IsItEntiteRelation", component, standin::TypeFlag::EntityRelation);
}
