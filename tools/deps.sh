# Debian packages the view needs to build, test and run. Sourced by run.sh and test.sh.

GLOBE_BUILD_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri
  libcurl4-openssl-dev libssl-dev
  libsimdjson-dev nlohmann-json3-dev libstb-dev libfreetype-dev
  libmpg123-dev libzip-dev libtinygltf-dev libsqlite3-dev libcpp-httplib-dev
  fonts-wqy-microhei
)
GLOBE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libfuzzer-14-dev libclang-rt-14-dev
  default-jdk-headless xvfb xauth
  mpg123 lame sox espeak-ng
)

# Installs whatever of the named packages is missing; apt-get update runs only when needed.
globe_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# ccache keys on paths relative to the checkout, so a fresh clone in another folder still finds
# what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

globe_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}
