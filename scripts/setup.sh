# Shared by run.sh and test.sh: install the Debian packages the build needs (only
# those missing), then configure and build incrementally in build/.
# Sourced, not run: expects ROOT to be the source folder.

ZEZER_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libsqlite3-dev libpugixml-dev zlib1g-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  fonts-wqy-microhei qt6-translations-l10n
  # the program's fonts are WenQuanYi Micro Hei, then DejaVu Sans for the symbols it lacks
  # (scripts/fonts.conf gives the tests these two packages' folders alone)
  fonts-dejavu-core
  libquazip1-qt6-dev libfreexl-dev
  qt6-charts-dev
  # the web page view: the embedded browser
  qt6-webengine-dev
  # pictures: TIFF (and more) for QImageReader
  qt6-image-formats-plugins
  # tests: exported workbooks are opened by LibreOffice
  libreoffice-calc-nogui
  poppler-utils
)

zezer_install() {
  local missing=()
  local p
  for p in "${ZEZER_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

zezer_build() {
  local dir="${ZEZER_BUILD_DIR:-$ROOT/build}"
  # Compiles go through ccache: CI builds a fresh clone each time, and with paths taken
  # relative to the source folder a clone elsewhere hits the same cache.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Configured every time (quick when nothing changed): a subsystem folder that has just
  # gained its CMakeLists.txt joins the build only through a fresh configure.
  if [ -f "$dir/build.ninja" ]; then
    cmake "$dir" "${launcher[@]}" >/dev/null || return 1
  else
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" || return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)" || return 1
}
