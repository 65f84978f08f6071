#!/usr/bin/env bash
# `cmake --install` and `cpack -G DEB` give a working naive_dp with its
# manual page, and the package keeps Debian's rules (lintian, where it is
# installed). Usage: install_test.sh path/to/build-dir
set -u
build=$1
bin=unused
source "$(dirname "$0")/expect.sh"
need cmake cpack dpkg-deb

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check 'binary installed' test -x "$work/prefix/bin/naive_dp"
check 'manual page installed' bash -c "gzip -dc '$work/prefix/share/man/man1/naive_dp.1.gz' | grep -q '^.TH NAIVE_DP 1'"
check 'installed binary counts' bash -c "printf '3 <>' | '$work/prefix/bin/naive_dp' | grep -qx 2"
check 'installed binary has --version' bash -c "'$work/prefix/bin/naive_dp' --version </dev/null | grep -q '^naive_dp '"

(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null 2>&1)
package=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
check 'package built' test -n "$package"
if [[ -n $package ]]; then
  dpkg-deb -c "$package" >"$work/contents"
  check 'package holds the binary' grep -q '\./usr/bin/naive_dp$' "$work/contents"
  check 'package holds the manual page' grep -q '\./usr/share/man/man1/naive_dp\.1\.gz$' "$work/contents"
  check 'package holds the copyright' grep -q '\./usr/share/doc/naive-dp/copyright$' "$work/contents"
  dpkg-deb -x "$package" "$work/unpacked"
  check 'packaged binary counts' bash -c "printf '5 <><>' | '$work/unpacked/usr/bin/naive_dp' | grep -qx 16"
  check 'packaged binary is stripped' bash -c "! readelf -S '$work/unpacked/usr/bin/naive_dp' | grep -q '\.symtab'"
  check 'packaged binary keeps no compiler comment' bash -c \
    "! readelf -S '$work/unpacked/usr/bin/naive_dp' | grep -q '\.comment'"
  # Depends comes from the libraries the binary links, with versions.
  depends=$(dpkg-deb -f "$package" Depends)
  check "depends with versions: $depends" bash -c \
    "grep -Eq 'libc6 \(>= [0-9.]+\)' <<<'$depends' && grep -Eq '(libgomp1|libomp5[-0-9]*) \(>= [0-9.]+\)' <<<'$depends'"
  check 'a section of its own' test "$(dpkg-deb -f "$package" Section)" == math
  if command -v lintian >/dev/null; then
    # The maintainer's address is a placeholder, not a mailbox.
    lintian --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog "$package" \
      >"$work/lintian" 2>/dev/null
    check 'lintian finds nothing' test ! -s "$work/lintian"
    [[ -s $work/lintian ]] && cat "$work/lintian"
  else
    echo "SKIP: lintian is not installed; the package was not checked against Debian's rules"
  fi
fi

finish
