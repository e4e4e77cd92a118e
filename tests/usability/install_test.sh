#!/bin/sh
# Installs a build into a temporary prefix, as make install does, and checks
# that the program runs from there and its manual page is found and renders.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1
source=$2
version=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick_install_XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log"
  fail "cmake --install failed"
}
[ -x "$prefix/bin/Tarnwick" ] || fail "no executable $prefix/bin/Tarnwick"
page="$prefix/share/man/man1/Tarnwick.1"
cmp -s "$page" "$source/Tarnwick.1" || fail "$page is not the page of the checkout"

first=$("$prefix/bin/Tarnwick" --version | head -n 1)
[ "$first" = "Tarnwick $version" ] || fail "--version printed '$first'"
# The installed program runs a file from anywhere.
mkdir "$tmp/work"
sed 's/^50 replicates/2 replicates/' "$source/examples/spectrum.txt" >"$tmp/work/p.txt"
(cd "$tmp/work" && "$prefix/bin/Tarnwick" p.txt) || fail "the installed program did not run"
[ "$(wc -l <"$tmp/work/spectrum_output.txt")" -eq 3 ] || fail "the run wrote no rows"

# The loaders beside it, the Python package importable from there.
for f in python/tarnwick/__init__.py python/tarnwick/__main__.py python/tarnwick/tables.py; do
  cmp -s "$prefix/share/tarnwick/$f" "$source/$f" || fail "$prefix/share/tarnwick/$f is not the checkout's"
done
cmp -s "$prefix/share/tarnwick/R/tarnwick.R" "$source/R/R/tarnwick.R" \
  || fail "$prefix/share/tarnwick/R/tarnwick.R is not the checkout's R/R/tarnwick.R"
if /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1; then
  (cd "$tmp/work" && PYTHONPATH="$prefix/share/tarnwick/python" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -c 'import tarnwick; assert len(tarnwick.load("spectrum")["output"]) == 2') \
    || fail "the installed Python loader did not load the run"
fi

# A staged install (packaging) puts the same files under DESTDIR.
DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr/local >/dev/null
[ -x "$tmp/stage/usr/local/bin/Tarnwick" ] || fail "DESTDIR was not honoured"
[ -f "$tmp/stage/usr/local/share/man/man1/Tarnwick.1" ] || fail "no staged manual page"

# The page is clean roff and man finds it under the prefix.
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
fi
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$prefix/share/man" man -w Tarnwick)
  [ "$found" = "$page" ] || fail "man -w found '$found', not $page"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for heading in "TARNWICK(1)" "SYNOPSIS" "THE PARAMETER FILE" "RESULT FILES" "EXIT STATUS" \
    "DIAGNOSTICS"; do
    printf '%s\n' "$text" | grep -q "$heading" || fail "the page has no $heading"
  done
fi
echo "installed into a temporary prefix and checked"
