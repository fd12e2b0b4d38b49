# Sourced by the scripts: installs the Debian packages the suite needs when
# they are missing (as root with apt-get; otherwise names them and stops).
korvex_need_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing Debian packages:$missing" >&2
    echo "install them as root: apt-get install$missing" >&2
    exit 1
  fi
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends $missing; } || {
      echo "apt-get could not install:$missing" >&2
      exit 1
    }
}

# What building and running the suite needs.
KORVEX_BUILD_PACKAGES="cmake make g++ pkg-config libsqlite3-dev sqlite3"
# What the tests add: GoogleTest, benchmarks, namespaces, real peers.
KORVEX_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev iproute2 util-linux faketime wget python3"
