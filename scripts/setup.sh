#!/usr/bin/env bash
# Takes a fresh Debian bookworm machine to a working build: system packages and the pinned PFFFT
# sources. Safe to run again; quiet when there is nothing to do. Without root it uses sudo; with
# neither it stops and says which packages to install.
#   scripts/setup.sh          what building and installing the plug-ins needs (scripts/install.sh)
#   scripts/setup.sh --tests  that, and what the tests, benchmarks, host checks, sanitizer builds
#                             and the format check need (scripts/test.sh)
#   with --list               prints those packages, one a line, and installs nothing
# The programs the scripts and the build call, and the package of each, are in scripts/programs.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=false
list=false
for argument in "$@"; do
  case $argument in
    --tests) with_tests=true ;;
    --list) list=true ;;
    *)
      echo "usage: $0 [--tests] [--list]" >&2
      exit 2
      ;;
  esac
done

packages=(
  # compiler and build (patch applies the JUCE 7.0.5 bridge's patches to copies of JUCE's files)
  g++ cmake ninja-build pkg-config patch
  # JUCE and what its modules link (X11, freetype, fontconfig, ALSA come with it)
  juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev zlib1g-dev libpng-dev libjpeg-dev libglib2.0-dev
  # the pictures' packed frames
  libzstd-dev
  # fonts
  fonts-inter
  # the pinned PFFFT package comes from the npm registry
  curl ca-certificates
)
if $with_tests; then
  packages+=(
    # sanitizer builds, the format check (git lists the files it reads), the compiler cache
    clang libclang-rt-14-dev clang-format git ccache
    # test programs and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev python3
    # host checks: lilv, a strict Turtle parser, a private X server and its pointer and keyboard, the
    # exported symbols (nm)
    liblilv-dev lilv-utils serdi xvfb libxtst-dev binutils
    # the standalone programs on a 2x desktop: the windows' sizes and the work area (xwininfo, xprop),
    # the desktop's scale as GNOME's settings give it (gsettings and its interface schema)
    x11-utils libglib2.0-bin gsettings-desktop-schemas
    # the arm64 cross compiler, which checks that every source compiles for a CPU other than x86
    g++-aarch64-linux-gnu
  )
fi

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# One dpkg-query for every package: one per package cost seconds on each run of the commands.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root, and sudo is not available. Ask an administrator to run:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      echo "then run this command again." >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing ${#missing[@]} Debian packages (a few minutes on a fresh machine): ${missing[*]}"
  # sudo drops the environment, so apt's front end is named on its command line; without it debconf
  # prints warnings that look like errors.
  apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 "${missing[@]}"
fi

# PFFFT is pinned by third_party/pffft/package-lock.json and checked against its hash.
scripts/fetch-pffft.sh
