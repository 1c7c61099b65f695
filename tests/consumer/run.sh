#!/bin/sh
# Installs the build into a temporary prefix, then configures, builds and runs a
# consumer project against it with find_package(Sorvel). Nothing is written outside
# the temporary directory.
set -eu
build_dir="$1"; source_dir="$2"; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
unset SORVEL_CATALOG_DIR
cmake -S "$source_dir/tests/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" "$@" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
