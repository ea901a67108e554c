# Shared by ./run and ./test: installs what is missing and builds.
# Sourced, not run; expects $root to be the repository root.

packages=(build-essential cmake pkg-config qt6-base-dev libqt6sql6-sqlite qt6-qpa-plugins
  libcpp-httplib-dev libsodium-dev libsqlite3-dev libcurl4-openssl-dev libexiv2-dev fonts-noto-cjk
  # the windows' font
  fonts-arphic-uming
  # a second reader of the XMP sidecars in the tests
  libimage-exiftool-perl
  # the Debian package (cpack: dpkg-shlibdeps, file) and the checks of what is installed
  dpkg-dev file desktop-file-utils appstream groff-base bash-completion
  # Debian's own checks of the built package (tests/install/check.sh)
  lintian
  # tools/render-icons
  librsvg2-bin)
# What bench/run measures against and with, besides the above.
bench_packages=(wget aria2 curl python3)
# What tools/cross-check.sh needs besides clang: the C and C++ headers of 64-bit ARM.
cross_packages=(libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross)
# What tools/fuzz.sh needs besides: clang with its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q "${missing[@]}" ||
    { $sudo apt-get update -q && $sudo apt-get install -y -q "${missing[@]}"; }
}

# configure DIR [CMAKE ARGUMENTS...]: configures the build folder.
configure() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build DIR [CMAKE ARGUMENTS...]: configures the build folder and builds everything.
build() {
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j"$(nproc)"
}

# build_programs DIR [CMAKE ARGUMENTS...]: configures the build folder and builds only
# what ./run starts: the two programs and the demo site, none of the tests.
build_programs() {
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j"$(nproc)" --target Pixhaven pixhaven-cli pixhaven-demo-site
}
