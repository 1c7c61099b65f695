#!/bin/sh
# Installs the build into a temporary prefix, then configures, builds and runs a
# consumer project against it with find_package(Sorvel). Nothing is written outside
# the temporary directory.
set -eu
build_dir="$1"; source_dir="$2"; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
# The installed tree: a versioned library, the status header, the list owner, the
# licence, the tool's man page.
for installed in 'libSorvel.so.0' 'SorvelStatus.h' 'TOVComponentModel.h' 'LICENSE' 'sorvel-plan.1'; do
  if [ -z "$(find "$work/prefix" -name "$installed" -print -quit)" ]; then
    echo "not installed: $installed"
    exit 1
  fi
done
grep -q 'class TOVOwnedList' "$(find "$work/prefix" -name TOVComponentModel.h -print -quit)" ||
  { echo "the installed platform header has no list owner"; exit 1; }
unset SORVEL_CATALOG_DIR
cmake -S "$source_dir/tests/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" "$@" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
