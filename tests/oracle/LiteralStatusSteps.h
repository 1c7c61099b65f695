// The oracle of the duplication-status steps: the literal transcription that the
// differential test compares the library with (see LiteralStatusSteps.cpp). Same
// signatures as the library's operations of the same names.
#pragma once

#include "TOVComponentModel.h"
#include "TOVStrings.h"

namespace sorvel_oracle {

HRESULT _IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status, TOVString& refusalKey);
HRESULT IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed, short& reuseAllowed,
                                short& excludeAllowed);
HRESULT _IsStatusModificationAllowed(TOVIPLMComponent* component, short status, unsigned char isRepresentation,
                                     TOVUnicodeString& message);
HRESULT _CheckFatherSorvelStatus(TOVIPLMComponent* component, TOVUnicodeString& message);
HRESULT SetDuplicationStatus(TOVIPLMComponent* component, short status, TOVUnicodeString& message);
HRESULT SetDuplicationStatusOnComponent(TOVIPLMComponent* component, short status);
HRESULT PropagateDuplicationStatus(TOVIPLMComponent* component, short status);
HRESULT SetDuplicateStatusAfterStdOption(short selector, short status);
HRESULT SetReuseStatusAfterSimulate();

}  // namespace sorvel_oracle
