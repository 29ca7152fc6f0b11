#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running Tweelo ("run") or
# for running every test as well ("test"). Does nothing when all of them are there.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libjpeg-dev libxcb1-dev libxcb-xinerama0-dev fonts-dejavu-core
    qt6-translations-l10n libheif-dev
)
test_packages=(
    "${run_packages[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev valgrind strace
    xvfb xauth xdotool imagemagick libjpeg-turbo-progs x11-utils openbox metacity mutter kwin-x11
    weston xwayland qt6-wayland xserver-xephyr
    dbus at-spi2-core python3-pyatspi
    appstream desktop-file-utils lintian libglib2.0-bin
    libheif-examples clang-format
)

case "${1:-run}" in
run) wanted=("${run_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
*) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# With their recommended packages, as the machines the tests were made on have them.
echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
