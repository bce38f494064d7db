#!/usr/bin/env bash
# Installs the Debian packages the application needs to build and run; with
# --tests, also those its tests, benchmarks and fuzz targets need.
# Safe to run again: only packages that are missing are installed.
set -euo pipefail

# What the program needs to build and run: the tool chain, the libraries and
# the desktop helpers it calls (xdg-open, gsettings, curl).
PROGRAM_PACKAGES=(
  # tool chain
  build-essential cmake ninja-build ccache pkg-config git
  # GUI and OpenGL
  libfltk1.3-dev libglew-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libxext-dev libxft-dev libxinerama-dev libxfixes-dev libxcursor-dev
  # the desktop: opening folders, the wallpaper's settings tool and schemas
  xdg-utils libglib2.0-bin gsettings-desktop-schemas
  # the updater reads its feed with curl; the Liberation fonts (Arial's
  # metrics) that the dialogs' labels are laid out for
  curl fonts-liberation2
  # imaging, geometry and file libraries
  libopencv-dev libopencv-contrib-dev
  libpcl-dev libvtk9-dev libeigen3-dev libboost-dev libboost-system-dev
  libboost-filesystem-dev libboost-thread-dev libboost-iostreams-dev
  libflann-dev libqhull-dev libassimp-dev lib3ds-dev libtinyxml-dev
  libopenctm-dev zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libfftw3-dev
)

# What the tests, benchmarks and fuzzing add (scripts/test.sh, scripts/fuzz.sh).
TEST_PACKAGES=(
  # the virtual display, input and screenshots of the GUI tests
  xvfb xauth xdotool x11-utils x11-apps imagemagick mesa-utils
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev glslang-tools
  python3 python3-numpy python3-scipy python3-opencv python3-skimage python3-pil python3-vtk9
  assimp-utils assimp-testmodels libcgal-demo pcl-tools
  # a real video file (Megamind.avi) stands in for a camera in the camera tests
  opencv-doc
  # the readers' fuzz targets (scripts/fuzz.sh): clang and libFuzzer
  clang libclang-rt-14-dev
  # libharu: the U3D export test embeds the written file in a PDF
  libhpdf-dev
  # VRML and Inventor files: Coin3D reads ours in the tests; view3dscene's
  # tovrmlx3d makes the X3D twins of the VRML test models
  libcoin-dev view3dscene
  # reading recorded videos back in the GUI tests
  ffmpeg
  # the smoothing cross-checks and benchmarks
  meshlab libopen3d-dev
  # Open3D from Python: the registration cross-check, the offline scan's
  # exported files read back
  python3-open3d
  # the exported files read back by the formats' own tools; DICOM series
  # written for the DICOM import tests
  libgts-bin ogre-1.12-tools python3-ezdxf python3-pydicom python3-collada blender
)

PACKAGES=("${PROGRAM_PACKAGES[@]}")
case "${1:-}" in
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install_deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
