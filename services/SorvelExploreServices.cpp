#include "SorvelExploreServices.h"

#include "TOVApplicationFrame.h"
#include "TOVNavigator.h"
#include "TOVNavigatorServices.h"
#include "TOVPreferences.h"

namespace {

constexpr const char* kPPRNavigator = "HEWPPRNavDoc";
constexpr const char* kMultiDagNavigator = "TOVImmMultiDag";
constexpr const char* kNavigator = "TOVImmNavDoc";

// The navigate factory's option codes and the answers that select a navigator.
constexpr int kOptionPPR = 12;
constexpr int kOptionMultiDag = 14;
constexpr int kOptionMultiDagExcluded = 7;

constexpr const char* kExploreRepository = "PPRNavExplore";
constexpr const char* kNewWindowKey = "NewWinForNextExplore";

// The PPR navigator reads whether to open a new window from the user's preference; it is
// set for this one opening and then given back its previous value (never saved).
HRESULT OpenPPRNavigator(TOVIPLMComponent* component, int newWindow) {
  TOVSysPreferenceRepository* repository = TOVSysPreferenceRepository::GetPreferenceRepository(kExploreRepository);
  int saved = 0;
  if (repository) {
    repository->ReadPreference(kNewWindowKey, &saved, 1);
    const int forThisOpening = newWindow == 1 ? 1 : 0;
    repository->WritePreference(kNewWindowKey, &forThisOpening, 1);
  }
  const HRESULT opened = TOVQrinHighLevelCommands::TOVOpenPLMNav(component, kPPRNavigator);
  if (repository) repository->WritePreference(kNewWindowKey, &saved, 1);
  return opened;
}

}  // namespace

HRESULT SorvelExploreServices::Explore(TOVIPLMComponent* component, int newWindow) {
  TOVIImmNavigateFactory* found = nullptr;
  TOVImmModelServices::GetApplicativeItf(component, "NavigateFactory", IID_TOVIImmNavigateFactory,
                                         reinterpret_cast<void**>(&found));
  const TOVIImmNavigateFactory_var factory = TOVIImmNavigateFactory_var::Adopt(found);
  if (!factory) return S_OK;

  const bool pprWindow = isPPR() != 0;
  if (factory->QueryNavigateOption(kOptionPPR) == 1 && pprWindow) return OpenPPRNavigator(component, newWindow);

  const bool multiDag = factory->QueryNavigateOption(kOptionMultiDag) == 1 &&
                        factory->QueryNavigateOption(kOptionMultiDagExcluded) == 0;
  return TOVQrinHighLevelCommands::TOVOpenPLMNav(component, multiDag ? kMultiDagNavigator : kNavigator);
}

unsigned char SorvelExploreServices::isPPR() {
  TOVFrmLayout* layout = TOVFrmLayout::GetCurrentLayout();
  if (!layout) return 0;
  TOVFrmWindow* window = layout->GetCurrentWindow();
  if (!window || !window->IsAKindOf(TOVLumoFrmWindow::ClassName())) return 0;
  auto* navigator = dynamic_cast<TOVLumoFrmWindow*>(window);
  if (!navigator) return 0;

  TOVBaseUnknown_var root = navigator->GetRoot();
  if (!root) return 0;
  TOVIImmUITreeNodeProperties_var properties;
  {
    const TOVIImmUITreeNode_var node = root.get();
    if (!node) return 0;
    properties = node.get();
  }
  if (!properties) return 0;
  // Only the kind counts, not the call's result: a read that fails leaves the preset 0.
  int kind = 0;
  properties->GetNodeKind(&kind);
  return kind == 0 ? 1 : 0;
}
