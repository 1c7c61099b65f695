#!/bin/sh
# Checks the library boundary: the marker is exported undecorated, the operations built
# so far are exported, and nothing outside the four service classes and the marker is.
set -eu
lib="$1"
syms=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRV]$/ {print $3}')
fail=0
echo "$syms" | grep -qx 'BRENNIK_OZU2_INTERNAL_SorvelServices' || { echo "marker not exported undecorated"; fail=1; }
demangled=$(echo "$syms" | c++filt)
for op in \
  'SorvelBaseServices::IsSorvelActive()' \
  'SorvelBaseServices::SetNotSupportedCommandAvailability(int)' \
  'SorvelBaseServices::ReadDialogBoxPreference(TOVVidFraDialogBox*)' \
  'SorvelBaseServices::WriteDialogBoxPreference(TOVVidFraDialogBox*)' \
  'SorvelExploreServices::Explore(TOVIPLMComponent*, int)' \
  'SorvelExploreServices::isPPR()' \
  'SorvelBrowseServices::GetReference(' \
  'SorvelBrowseServices::GetInstance(' \
  'SorvelBrowseServices::GetReferenceInstance(' \
  'SorvelBrowseServices::GetFather(' \
  'SorvelBrowseServices::GetInstancesOfReference(' \
  'SorvelBrowseServices::GetOccurencesOfReference(' \
  'SorvelBrowseServices::GetChildren(' \
  'SorvelBrowseServices::GetAllChildren(' \
  'SorvelBrowseServices::GetSorvelRoots(' \
  'SorvelBrowseServices::GetCompSorvelRoots(' \
  'SorvelBrowseServices::IsFolder(' \
  'SorvelBrowseServices::IsWorkingArea(' \
  'SorvelBrowseServices::StartPLMDesk(' \
  'SorvelBrowseServices::ExpandResultFolder()' \
  'SorvelBrowseServices::RetrieveWholeStructure(' \
  'SorvelBrowseServices::GetItemsToShade(' \
  'SorvelPropagationServices::IsDocument(' \
  'SorvelPropagationServices::IsSimulation(' \
  'SorvelPropagationServices::IsValidation(' \
  'SorvelPropagationServices::_IsRepresentation(' \
  'SorvelPropagationServices::GetRepNature(' \
  'SorvelPropagationServices::GetFatherPLMComp(' \
  'SorvelPropagationServices::GetNavOccsFromPLMComp(' \
  'SorvelPropagationServices::IsAuthorizedToSetStatus(' \
  'SorvelPropagationServices::_IsAuthorizedToSetStatus(' \
  'SorvelPropagationServices::_IsStatusModificationAllowed(' \
  'SorvelPropagationServices::_CheckFatherSorvelStatus(' \
  'SorvelPropagationServices::SetDuplicationStatus(' \
  'SorvelPropagationServices::SetDuplicationStatusOnComponent(' \
  'SorvelPropagationServices::PropagateDuplicationStatus(' \
  'SorvelPropagationServices::SetDuplicateStatusAfterStdOption(' \
  'SorvelPropagationServices::SetReuseStatusAfterSimulate()' \
  'SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(' ; do
  echo "$demangled" | grep -qF "$op" || { echo "not exported: $op"; fail=1; }
done
# Everything exported belongs to a service class or is the marker. Allowed besides: the
# runtime's section symbols, and the type information of the platform's interface
# classes, which is shared with the platform (the sanitizer build emits it), and weak
# instantiations of the standard library's templates, which it exports itself (whatever
# their return type: a pointer, a reference, a decltype).
stray=$(echo "$demangled" | grep -vE '^((decltype \(.*\)|[a-z]+( [a-z]+)*( const)?[*&]*) )?std::' | grep -vE '^(Sorvel(Base|Browse|Explore|Propagation)Services::|BRENNIK_OZU2_INTERNAL_SorvelServices$|_init$|_fini$|_edata$|_end$|__bss_start$|typeinfo (name )?for TOV[A-Za-z_]+$)' || true)
if [ -n "$stray" ]; then echo "exported beyond the boundary:"; echo "$stray"; fail=1; fi
[ $fail -eq 0 ] && echo "exports ok"
exit $fail
