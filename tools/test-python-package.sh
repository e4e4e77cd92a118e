#!/bin/sh
# Installs python/ as a package into a fresh virtual environment (system site
# packages: the backend and pandas are Debian's; nothing is fetched) and runs
# tests/python with pytest against the installed package.
#   sh tools/test-python-package.sh TARNWICK_BINARY
set -eu
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$tmp/env"
# From a copy, so that the build leaves nothing in the checkout.
cp -r "$source/python" "$tmp/python"
"$tmp/env/bin/pip" install --quiet --no-build-isolation --no-index "$tmp/python"
cd "$tmp"
status=0
PATH="$tmp/env/bin:$PATH" TARNWICK_TEST_INSTALLED=1 TARNWICK_BINARY="$binary" PYTHONDONTWRITEBYTECODE=1 \
  "$tmp/env/bin/python" -m pytest -q -p no:cacheprovider "$source/tests/python" || status=$?
# pytest's 5 means it collected no test: a lost test folder, not a pass.
[ "$status" -eq 5 ] && echo "test-python: pytest collected no tests" >&2
exit "$status"
