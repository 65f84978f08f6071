#!/usr/bin/env bash
# `cmake --install` and `cpack -G DEB` give a working naive_dp with its
# manual page. Usage: install_test.sh path/to/build-dir
set -u
build=$1
bin=unused
source "$(dirname "$0")/expect.sh"
need cmake cpack dpkg-deb

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check 'binary installed' test -x "$work/prefix/bin/naive_dp"
check 'manual page installed' test -s "$work/prefix/share/man/man1/naive_dp.1"
check 'installed binary counts' bash -c "printf '3 <>' | '$work/prefix/bin/naive_dp' | grep -qx 2"
check 'installed binary has --version' bash -c "'$work/prefix/bin/naive_dp' --version </dev/null | grep -q '^naive_dp '"

(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null 2>&1)
package=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
check 'package built' test -n "$package"
if [[ -n $package ]]; then
  dpkg-deb -c "$package" >"$work/contents"
  check 'package holds the binary' grep -q '\./usr/bin/naive_dp$' "$work/contents"
  check 'package holds the manual page' grep -q '\./usr/share/man/man1/naive_dp\.1' "$work/contents"
  dpkg-deb -x "$package" "$work/unpacked"
  check 'packaged binary counts' bash -c "printf '5 <><>' | '$work/unpacked/usr/bin/naive_dp' | grep -qx 16"
fi

finish
