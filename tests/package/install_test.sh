#!/usr/bin/env bash
# The packages, used as a user would: `cmake --install` into a temporary
# prefix, with the public headers alone, a small program of someone else's
# built there with find_package, the simulated application installed on
# request and driven by the installed vantrel and by that program; then the
# .deb and the simulated application's made with cpack, unpacked with
# dpkg -x, and the same done from there.
#   install_test.sh BUILD_DIR CONSUMER_SOURCE_DIR PUBLIC_HEADERS_DIR
# with CMAKE, CPACK, CXX and GENERATOR in the environment (tests/CMakeLists.txt).
set -euo pipefail
build=$1 consumer=$2 public_headers=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
version_line=$("$build/bin/vantrel" --version)
version=$(echo "$version_line" | cut -d' ' -f2)

# check_headers PREFIX: the headers installed in PREFIX are the public ones
# and version.hpp, none of the private ones of src/core/src.
check_headers() {
  local public installed extra missing
  public=$( (ls "$public_headers/vantrel"; echo version.hpp) | sort)
  installed=$(ls "$1/include/vantrel" | sort)
  extra=$(comm -13 <(echo "$public") <(echo "$installed") | paste -sd ' ')
  missing=$(comm -23 <(echo "$public") <(echo "$installed") | paste -sd ' ')
  [ -z "$extra$missing" ] ||
    fail "$1/include/vantrel: installed but not public: ${extra:-none}; public but not installed: ${missing:-none}"
  [ ! -e "$1/include/vantrel/signal_cleanup.hpp" ] || fail "the private signal_cleanup.hpp is installed in $1"
}

# check_consumer PREFIX: builds the consumer against PREFIX alone, with every
# header installed there, and runs it; the program is then $consumer_program.
check_consumer() {
  local dir=$work/consumer-$RANDOM
  "$CMAKE" -S "$consumer" -B "$dir" -G "$GENERATOR" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$1" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "configuring the consumer against $1"; }
  "$CMAKE" --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "building the consumer against $1"; }
  consumer_program=$dir/consumer
  local out
  out=$("$consumer_program")
  [ "$out" = "vantrel $version: 5us" ] || fail "the consumer printed '$out'"
}

# check_idn PREFIX: the vantrel of PREFIX reaches the zelkor-sim of PREFIX
# through the client library there, found by its bare name, and the consumer
# built against PREFIX, through its own adapter, gets the same identity.
check_idn() {
  local socket=$work/sim-$RANDOM.sock idn own sim
  "$1/bin/zelkor-sim" --socket "$socket" >"$socket.log" 2>&1 &
  sim=$!
  for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  idn=$(env -u VANTREL_LIBRARY ZELKOR_SIM_SOCKET="$socket" "$1/bin/vantrel" idn) || idn=
  own=$(env -u VANTREL_LIBRARY ZELKOR_SIM_SOCKET="$socket" "$consumer_program" "$1/lib/libVantrel64.so") || own=
  kill "$sim"
  wait "$sim" 2>/dev/null || true
  [ -n "$idn" ] || fail "vantrel idn from $1"
  [ "$own" = "$idn" ] || fail "the consumer's adapter got '$own' from $1, vantrel idn '$idn'"
}

echo "# cmake --install"
prefix=$work/prefix
"$CMAKE" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vantrel bin/vantrel-mcp lib/libvantrel_core.a include/vantrel/session.hpp include/vantrel/version.hpp \
  lib/cmake/vantrel/vantrelConfig.cmake lib/cmake/vantrel/vantrelConfigVersion.cmake \
  share/man/man1/vantrel.1 share/man/man1/vantrel-mcp.1 \
  share/bash-completion/completions/vantrel share/bash-completion/completions/vantrel-mcp; do
  [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
for file in bin/zelkor-sim lib/libVantrel64.so; do
  [ ! -e "$prefix/$file" ] || fail "cmake --install put the simulated application's $file in without being asked"
done
[ "$("$prefix/bin/vantrel" --version)" = "$version_line" ] || fail "the installed vantrel --version"
check_headers "$prefix"
check_consumer "$prefix"

echo "# cmake --install --component sim, and the installed vantrel reaching it by the library's bare name, the consumer by its path"
"$CMAKE" --install "$build" --prefix "$prefix" --component sim >/dev/null
check_idn "$prefix"

echo "# cpack -G DEB, with the simulated application's package as VANTREL_PACKAGE_SIM asks, then dpkg -x"
"$CPACK" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" -D "CPACK_COMPONENTS_ALL=programs;development;sim" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$work/package/vantrel_${version}_$(dpkg --print-architecture).deb
sim_deb=$work/package/vantrel-sim_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] && [ -f "$sim_deb" ] || fail "not the two packages: $(ls "$work/package")"
[ "$(dpkg-deb -f "$deb" Package)" = vantrel ] || fail "the package's name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version"
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || fail "the package does not depend on libstdc++6"
root=$work/root
dpkg -x "$deb" "$root"
[ ! -e "$root/usr/bin/zelkor-sim" ] || fail "the .deb holds the simulated application"
[ "$(dpkg-deb -c "$sim_deb" | awk '{print $6}' | grep -v '/$' | sort | paste -sd ' ')" = "./usr/bin/zelkor-sim ./usr/lib/libVantrel64.so" ] ||
  fail "vantrel-sim holds $(dpkg-deb -c "$sim_deb")"
[ -f "$root/usr/share/man/man1/vantrel.1" ] || fail "the .deb holds no manual page"
[ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] || fail "the package does not recommend bash-completion"
grep -q 'VANTREL_LIBRARY' "$root/usr/share/doc/vantrel/README.Debian" ||
  fail "the .deb holds no README.Debian that says where the client library must be"
[ "$("$root/usr/bin/vantrel" --version)" = "$version_line" ] || fail "vantrel --version from the .deb"
[ "$("$root/usr/bin/vantrel-mcp" --version)" = "vantrel-mcp ${version_line#vantrel }" ] || fail "vantrel-mcp --version from the .deb"
check_headers "$root/usr"
check_consumer "$root/usr"
dpkg -x "$sim_deb" "$root"
check_idn "$root/usr"
echo "# $(basename "$deb"): $(stat -c %s "$deb") bytes, $(basename "$sim_deb"): $(stat -c %s "$sim_deb") bytes"
