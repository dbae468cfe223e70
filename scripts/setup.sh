# Shared by run.sh, test.sh and sanitize.sh: install the Debian packages the build needs (only
# those missing), then configure and build incrementally.
# Sourced, not run: expects ROOT to be the source folder.

# What the program (zezer and zezer-bookd) needs to be built and to run.
ZEZER_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libsqlite3-dev libpugixml-dev zlib1g-dev libjpeg62-turbo-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  # Qt's own texts (standard buttons, file and print dialogs) in Chinese
  qt6-translations-l10n
  # workbook import: .xlsx and .xls
  libquazip1-qt6-dev libfreexl-dev
  qt6-charts-dev
  # the web page view: the embedded browser
  qt6-webengine-dev
  # pictures: TIFF (and more) for QImageReader
  qt6-image-formats-plugins
  # zezer-bookd's front ends TLS itself (the tests make their certificates with it too)
  libssl-dev
  # zezer-bookd's HTTP/2 server sessions
  libnghttp2-dev
  # fonts: Chinese text on screen, in print and in PDF; the program's fonts are WenQuanYi Micro
  # Hei, then DejaVu Sans for the symbols it lacks (scripts/fonts.conf gives the tests these two
  # packages' folders alone)
  fonts-wqy-microhei fonts-dejavu-core
)

# What only the tests and the benchmarks need besides.
ZEZER_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # exported workbooks are opened by LibreOffice
  libreoffice-calc-nogui
  # printed PDF files are read back as text
  poppler-utils
  # scripts/loaded_tests.sh loads the machine while the timed tests run
  stress-ng
)

# Installs the packages named (without names: the program's and the tests') that are missing.
zezer_install() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${ZEZER_PACKAGES[@]}" "${ZEZER_TEST_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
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

# Configures and builds in ZEZER_BUILD_DIR (default build/), ZEZER_JOBS compiles at a time
# (default: the number of processors):
#   zezer_build [-D<cmake option>...] [target...]
# without targets, everything the configuration holds.
zezer_build() {
  local dir="${ZEZER_BUILD_DIR:-$ROOT/build}"
  local options=() targets=() a
  for a in "$@"; do
    case "$a" in
      -D*) options+=("$a") ;;
      *) targets+=(--target "$a") ;;
    esac
  done
  # Compiles go through ccache: CI builds a fresh clone each time, and with paths taken
  # relative to the source folder a clone elsewhere hits the same cache.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Configured every time (quick when nothing changed): a subsystem folder that has just
  # gained its CMakeLists.txt joins the build only through a fresh configure.
  if [ -f "$dir/build.ninja" ]; then
    cmake "$dir" "${options[@]}" >/dev/null || return 1
  else
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" || return 1
  fi
  cmake --build "$dir" --parallel "${ZEZER_JOBS:-$(nproc)}" "${targets[@]}" || return 1
}
