#!/bin/sh
# Installs Debian's python3 with numpy, scipy and matplotlib for the
# verification suite, when they are missing. As root it runs apt-get itself;
# otherwise it prints the one line to run and stops.
set -e
packages="python3 python3-numpy python3-scipy python3-matplotlib"
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import numpy, scipy, matplotlib" >/dev/null 2>&1; then
  exit 0
fi
if [ "$(id -u)" = "0" ]; then
  echo "installing: $packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $packages
else
  echo "the verification suite needs: $packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y $packages" >&2
  exit 1
fi
