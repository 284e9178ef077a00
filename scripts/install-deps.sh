#!/usr/bin/env bash
# Installs every Debian package Velmor needs to build, test and run. Idempotent: packages that
# are already installed are left alone, so a second run only checks.
# Run as root (or with sudo) on Debian 12.
set -euo pipefail

# One list for the whole project; add a package here when code starts to use it.
PKGS=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config ccache git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang
  # the formatting check (scripts/check-format.sh)
  clang-format
  # the linker: links the test programs several times faster than the default one
  lld
  # i386 build of the engine libraries and their tests; qemu-user runs those tests on kernels
  # built without 32-bit support
  g++-multilib qemu-user
  # images
  libpng-dev libjpeg-dev zlib1g-dev
  # Direct3D 11 layer on OpenGL 4.5 through EGL
  libegl-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0 libepoxy-dev libx11-dev
  libshaderc-dev glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  # physics layer
  libbullet-dev
  # windows and screenshots in tests; xdotool sends keys to real windows through XTest
  xvfb xauth x11-apps imagemagick xdotool
  # a window manager for the tests that need one (GTK reports maximised frames only then)
  openbox
  # the end-to-end harness: gdb prints every thread's stack of a program that did not end, ps
  # lists what a case left running, and the French-locale case makes fr_FR from the locale
  # sources of the locales package
  gdb procps locales
  # the rendering-context tests send wheel notches through XTest themselves
  libxtst-dev
  # GUI toolkit of the program (wxWidgets on GTK 3)
  libwxgtk3.2-dev libgtk-3-dev
  # in-game GUI: CEGUI's OpenGL 3 renderer (its headers need GLEW), its TaharezLook data and
  # the DejaVu font that data links to
  libcegui-mk2-dev libcegui-mk2-data libglew-dev fonts-dejavu-core
  # benchmark peer of the script interpreter
  lua5.4
)

# i386 packages for the 32-bit build (libraries and tests of the engine core only; the GL,
# shader-compiler and physics layers are built for x86-64 only). There is no i386 program: the
# i386 shader-compiler packages replace the x86-64 ones and CEGUI's i386 development package
# cannot sit beside the x86-64 one, so the GUI toolkit, GL and CEGUI stay x86-64 only.
PKGS_I386=(
  libgtest-dev:i386 libgmock-dev:i386
  libpng-dev:i386 libjpeg-dev:i386 zlib1g-dev:i386
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

missing=()
for p in "${PKGS[@]}" "${PKGS_I386[@]}"; do
  # dpkg-query prints "install ok installed" only for a fully installed package; a bare name
  # installed for both architectures prints it once per architecture
  if [ "$(dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | sort -u)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PKGS[@]} + ${#PKGS_I386[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "${NEED_UPDATE:-0}" = 1 ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
  $SUDO apt-get update -q
fi
if ! $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  # a stale package list is the usual cause: refresh once and retry
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
