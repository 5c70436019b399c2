#!/usr/bin/env bash
# Installs the Debian 12 packages Geoweave needs to build and test, if any
# are missing. Runs apt-get as root (through sudo when not root).
set -euo pipefail

packages=(
  build-essential cmake pkg-config zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-dejavu-core
  clang-14 libclang-rt-14-dev clang-format
  libproj-dev
  libpng-dev libtiff-dev libgeotiff-dev libdeflate-dev libcli11-dev nlohmann-json3-dev
  imagemagick geotiff-bin gdal-bin python3-gdal
  help2man man-db desktop-file-utils dpkg-dev file lintian
  time
  chromium python3-gdal
  python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest python3-xarray
  python3-distributed
)
# The web page is bundled with node and npm when the programs are built.
# Debian's are installed only when no node or npm is found: another nodejs
# (NodeSource's, say) brings its own npm and conflicts with Debian's package.
command -v node > /dev/null 2>&1 || packages+=(nodejs)
command -v npm > /dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
