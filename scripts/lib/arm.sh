# Sourced by the scripts: what the armel cross-build and the emulated test
# run need besides the host's packages.
#   korvex_arm_sysroot DIR   SQLite (and Google Benchmark) for armel unpacked
#                            into DIR, GoogleTest cross-built into it
#   korvex_arm_binfmt        ARM programs run when they are exec'd (qemu-arm)
# Neither touches apt's own sources or architectures: the armel package lists
# are kept in DIR/.apt, apart from the system's.

KORVEX_ARM_PACKAGES="crossbuild-essential-armel qemu-user googletest"
KORVEX_ARM_TRIPLET=arm-linux-gnueabi
KORVEX_ARM_BINFMT=korvex-arm
# A 32-bit little-endian ARM ELF executable or shared object, as the kernel
# sees its first 20 bytes.
KORVEX_ARM_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
KORVEX_ARM_MASK='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

korvex_arm_apt() {
  local state=$1
  shift
  apt-get -q -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" \
    -o APT::Architecture=armel -o APT::Architectures::=armel -o APT::Sandbox::User=root "$@"
}

korvex_arm_sysroot() {
  local root=$1 top=${KORVEX_TOP:?}
  local debs="libsqlite3-dev libsqlite3-0 libbenchmark-dev libbenchmark1debian"
  local stamp="$root/.korvex-sysroot"
  local want="debs=$debs gtest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  echo "armel sysroot: $root (SQLite, Google Benchmark, GoogleTest for armel)"
  rm -rf "$root"
  mkdir -p "$root/.apt/lists/partial" "$root/.apt/cache/archives/partial" "$root/.debs"
  korvex_arm_apt "$root/.apt" update >"$root/.apt/update.log" 2>&1 || {
    cat "$root/.apt/update.log" >&2
    echo "could not fetch the armel package lists" >&2
    return 1
  }
  (cd "$root/.debs" && korvex_arm_apt "$root/.apt" download $debs >/dev/null) || {
    echo "could not download the armel packages: $debs" >&2
    return 1
  }
  local deb
  for deb in "$root"/.debs/*.deb; do
    dpkg -x "$deb" "$root"
  done
  # GoogleTest from Debian's sources, with the same compiler and flags as the
  # suite; static libraries, so test programs carry it.
  local gbuild="$root/.gtest-build"
  cmake -S /usr/src/googletest -B "$gbuild" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/armel.cmake" \
    -DKORVEX_ARM_SYSROOT="$root" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root/usr" \
    -DCMAKE_INSTALL_LIBDIR="lib/$KORVEX_ARM_TRIPLET" >"$root/.gtest.log" 2>&1 &&
    cmake --build "$gbuild" -j"${KORVEX_JOBS:-2}" >>"$root/.gtest.log" 2>&1 &&
    cmake --install "$gbuild" >>"$root/.gtest.log" 2>&1 || {
    cat "$root/.gtest.log" >&2
    echo "could not cross-build GoogleTest" >&2
    return 1
  }
  rm -rf "$gbuild"
  echo "$want" >"$stamp"
}

# Registers /usr/bin/qemu-arm for ARM ELF files with the kernel, unless an
# enabled registration for them is there already (qemu-user-binfmt's, say).
# This is machine-wide and stays until undone or the machine restarts.
korvex_arm_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc entry
  if [ ! -e "$dir/register" ]; then
    if [ "$(id -u)" != 0 ]; then
      echo "binfmt_misc is not mounted; as root: mount -t binfmt_misc binfmt_misc $dir" >&2
      return 1
    fi
    mount -t binfmt_misc binfmt_misc "$dir" || return 1
    echo "mounted binfmt_misc on $dir (undo: umount $dir)"
  fi
  for entry in "$dir"/*; do
    case ${entry##*/} in register | status) continue ;; esac
    if grep -q '^enabled' "$entry" 2>/dev/null &&
      grep -q '^magic 7f454c4601010100000000000000000002002800' "$entry" 2>/dev/null; then
      echo "ARM programs run through $(sed -n 's/^interpreter //p' "$entry") (binfmt_misc entry $entry)"
      if [ "${entry##*/}" = "$KORVEX_ARM_BINFMT" ]; then
        echo "  (registered by an earlier run; undo: echo -1 > $entry)"
      fi
      return 0
    fi
  done
  if [ "$(id -u)" != 0 ]; then
    echo "no binfmt registration for ARM programs; run scripts/test --arm once as root" >&2
    return 1
  fi
  # F: the kernel opens qemu-arm now, so it is found from any mount namespace;
  # P: a program sees the argv[0] it was started with.
  printf ':%s:M::%s:%s:/usr/bin/qemu-arm:FP\n' "$KORVEX_ARM_BINFMT" "$KORVEX_ARM_MAGIC" "$KORVEX_ARM_MASK" \
    >"$dir/register" || return 1
  echo "registered /usr/bin/qemu-arm for 32-bit ARM programs as $dir/$KORVEX_ARM_BINFMT"
  echo "  (machine-wide until restart; undo: echo -1 > $dir/$KORVEX_ARM_BINFMT)"
}
