// The stand-in's type services; the model is described in StandinTypes.h.
#include "StandinTypes.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "StandinFaults.h"
#include "TOVTypeServices.h"

namespace standin {

namespace {

// Per world: the interned names the knowledge layer knows and one type object per name,
// made on first look-up.
struct TypeState : World::Extension {
  bool ready = false;
  std::unordered_set<int> known;
  std::unordered_map<int, Object*> typeObjects;
};

TypeState& Types(World& world) {
  TypeState& state = world.Ext<TypeState>();
  if (!state.ready) {
    for (const std::string& name : KnownTypeNames()) state.known.insert(world.Intern(name));
    state.ready = true;
  }
  return state;
}

Object* TypeObject(World& world, const std::string& name) {
  TypeState& state = Types(world);
  const int id = world.Intern(name);
  if (!state.known.count(id)) return nullptr;
  Object*& type = state.typeObjects[id];
  if (!type) {
    type = world.Bare(name, {IID_TOVIType});
    type->typeName = name;
  }
  return type;
}

const char* FlagKey(TypeFlag flag) {
  switch (flag) {
    case TypeFlag::Mandatory: return "mandatory";
    case TypeFlag::OnceInstanciable: return "onceInstanciable";
    case TypeFlag::Dec: return "dec";
    case TypeFlag::EntityRelation: return "entityRelation";
  }
  return "";
}

bool HasFlag(const Object* object, TypeFlag flag) {
  auto it = object->flags.find(FlagKey(flag));
  return it != object->flags.end() && it->second != 0;
}

bool IsRepresentationReference(const Object* object) {
  return object->Kind() == ObjectKind::RepReference || object->Answers(IID_TOVIPLMNavRepReference);
}

// The object whose types and flags answer for `component`, or null for a foreign one.
Object* SourceOf(TOVBaseUnknown* component) {
  Object* object = component ? Object::From(component) : nullptr;
  return object ? object->TypeSource() : nullptr;
}

// The representation reference that answers the characteristic tests for `component`.
Object* CharacteristicSource(TOVBaseUnknown* component) {
  Object* source = SourceOf(component);
  if (source && source->Kind() == ObjectKind::RepInstance) source = source->reference;
  return source && IsRepresentationReference(source) ? source : nullptr;
}

void RequireTypable(const Object* object, const char* what) {
  if (!object) throw std::logic_error(std::string("standin: ") + what + " of a null object");
  if (object->Kind() == ObjectKind::Occurrence)
    throw std::logic_error(std::string("standin: ") + what + " of occurrence '" + object->DebugName() +
                           "': an occurrence answers as its instance (its reference for a root); set it there");
}

std::vector<int> KnownIds(World& world, const std::vector<std::string>& names) {
  TypeState& state = Types(world);
  std::vector<int> ids;
  for (const std::string& name : names) {
    const int id = world.Intern(name);
    if (!state.known.count(id))
      throw std::logic_error("standin: unknown type name '" + name + "' (declare it with DeclareKnowledgeType)");
    ids.push_back(id);
  }
  return ids;
}

HRESULT Characteristic(const char* operation, TOVIPLMComponent* component, TypeFlag flag, unsigned char& holds) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  if (const Fault* fault = world->Enter(operation, component ? Object::From(component) : nullptr))
    return fault->result;
  Object* source = CharacteristicSource(component);
  if (!source) return E_FAIL;
  if (HasFlag(source, flag)) holds = 1;
  return S_OK;
}

unsigned char FlagAnswer(const char* operation, TOVIPLMComponent* component, TypeFlag flag) {
  World* world = World::Current();
  if (!world) return 0;
  if (world->Enter(operation, component ? Object::From(component) : nullptr)) return 0;
  Object* source = SourceOf(component);
  return source && HasFlag(source, flag) ? 1 : 0;
}

}  // namespace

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

void DeclareKnowledgeType(World& world, const std::string& name) { Types(world).known.insert(world.Intern(name)); }

Object* KnowledgeType(World& world, const std::string& name) {
  Object* type = TypeObject(world, name);
  if (!type) throw std::logic_error("standin: unknown type name '" + name + "'");
  return type;
}

void SetUserTypes(World& world, Object* object, const std::vector<std::string>& names) {
  RequireTypable(object, "user types");
  for (int id : KnownIds(world, names)) object->userTypes.insert(id);
}

void SetKnowledgeTypes(World& world, Object* object, const std::vector<std::string>& names) {
  RequireTypable(object, "knowledge types");
  for (int id : KnownIds(world, names)) object->knowledgeTypes.insert(id);
}

void SetTypes(World& world, Object* object, const std::vector<std::string>& names) {
  SetUserTypes(world, object, names);
  SetKnowledgeTypes(world, object, names);
}

void SetFlag(World& /*world*/, Object* object, TypeFlag flag, bool on) {
  RequireTypable(object, FlagKey(flag));
  if (flag == TypeFlag::Mandatory || flag == TypeFlag::OnceInstanciable) {
    if (object->Kind() == ObjectKind::RepInstance)
      throw std::logic_error("standin: '" + object->DebugName() +
                             "' is a representation instance; its reference answers for it, set the flag there");
    if (!IsRepresentationReference(object))
      throw std::logic_error("standin: '" + object->DebugName() + "' is no representation reference");
  }
  if (on) object->flags[FlagKey(flag)] = 1;
  else object->flags.erase(FlagKey(flag));
}

}  // namespace standin

using standin::Object;
using standin::World;

unsigned char TOVPLMUserTypeServices::IsA(TOVIPLMComponent* component, TOVString typeName) {
  World* world = World::Current();
  if (!world) return 0;
  if (world->EnterByName("IsA", typeName.str())) return 0;
  Object* source = standin::SourceOf(component);
  return source && source->userTypes.count(world->Intern(typeName.str())) ? 1 : 0;
}

unsigned char TOVPLMUserTypeServices::IsZOLDEC(TOVIPLMComponent* component) {
  return standin::FlagAnswer("IsZOLDEC", component, standin::TypeFlag::Dec);
}

HRESULT TOVKtxTypeProtectedServices::RetrieveKnowledgeType(const char* typeName, TOVIType_var& type) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  const std::string name = typeName ? typeName : "";
  if (const standin::Fault* fault = world->EnterByName("RetrieveKnowledgeType", name)) {
    TOVIType* given = nullptr;
    const HRESULT result = standin::GivePointer(*fault, given);
    type = TOVIType_var::Adopt(given);
    return result;
  }
  Object* found = typeName ? standin::TypeObject(*world, name) : nullptr;
  if (!found) {
    type = nullptr;
    return E_FAIL;
  }
  World::Give(found);
  type = TOVIType_var::Adopt(found);
  return S_OK;
}

HRESULT TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(TOVIKtxObject_var object, TOVIType_var type,
                                                                         unsigned char& supports) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* typeObject = type ? Object::From(type.get()) : nullptr;
  const std::string name = typeObject ? typeObject->typeName : std::string();
  if (const standin::Fault* fault = world->EnterByName("DoesObjectSupportsType", name)) return fault->result;
  Object* source = object ? standin::SourceOf(object.get()) : nullptr;
  if (!source || !typeObject) return E_FAIL;
  if (source->knowledgeTypes.count(world->Intern(name))) supports = 1;
  return S_OK;
}

HRESULT TOVPLMRepCharacteristicServices::IsMandatory(TOVIPLMComponent*& reference, unsigned char& isMandatory) {
  return standin::Characteristic("IsMandatory", reference, standin::TypeFlag::Mandatory, isMandatory);
}

HRESULT TOVPLMRepCharacteristicServices::IsOnceInstanciable(TOVIPLMComponent*& reference,
                                                           unsigned char& isOnceInstanciable) {
  return standin::Characteristic("IsOnceInstanciable", reference, standin::TypeFlag::OnceInstanciable,
                                 isOnceInstanciable);
}

unsigned char TOVPLMLifeERObjectServices::IsItEntiteRelation(TOVIPLMComponent* component) {
  return standin::FlagAnswer("IsItEntiteRelation", component, standin::TypeFlag::EntityRelation);
}
