#!/usr/bin/env bash
# Installs, from Debian's packages, what the build, the tests and the plots need
# and a fresh machine may lack. Installs nothing that is already there.
set -euo pipefail
packages=(cmake g++ make dpkg-dev help2man man-db python3-pip python3-setuptools python3-wheel python3-venv python3-nbclient python3-ipykernel python3-nbformat python3-nbconvert libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libnlopt-cxx-dev libboost-dev python3 python3-matplotlib
          pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-pandas
          gfortran pkg-config calculix-ccx python3-meshio libhdf5-dev python3-h5py python3-dolfinx "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
