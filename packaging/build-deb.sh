#!/bin/bash
# Builds the Debian package of a built korvane binary with dpkg's own tools:
#
#   packaging/build-deb.sh BINARY OUTPUT_DIR
#
# Writes OUTPUT_DIR/korvane_VERSION_ARCH.deb and prints its path. The package
# holds the binary (stripped), the man page, the bash completion and the
# copyright file; its Depends come from the libraries the binary links.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BINARY OUTPUT_DIR" >&2
  exit 2
fi
binary=$1
output_dir=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
packaging=$source_dir/packaging

# The version is written once, in the program's header ("1.0.1." shows as 1.0.1).
version=$(sed -n 's/.*PROGRAM_VERSION\[\] = "\([0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*\).*/\1/p' \
  "$source_dir/src/base/version.h")
if [ -z "$version" ]; then
  echo "$0: no version in src/base/version.h" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
install -d -m 755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" \
  "$root/usr/share/bash-completion/completions" "$root/usr/share/doc/korvane"
install -m 755 "$binary" "$root/usr/bin/korvane"
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/korvane"
gzip -9n <"$source_dir/doc/korvane.1" >"$root/usr/share/man/man1/korvane.1.gz"
chmod 644 "$root/usr/share/man/man1/korvane.1.gz"
install -m 644 "$packaging/korvane.bash-completion" "$root/usr/share/bash-completion/completions/korvane"
install -m 644 "$packaging/copyright" "$root/usr/share/doc/korvane/copyright"
# Folders as Debian has them, whatever the umask made of the parents.
find "$root" -type d -exec chmod 755 {} +

# dpkg-shlibdeps finds the packages of the binary's libraries and their
# lowest versions; it runs in a source tree, so it gets a minimal one.
mkdir -p "$work/source/debian"
printf 'Source: korvane\n\nPackage: korvane\nArchitecture: any\n' >"$work/source/debian/control"
depends=$(cd "$work/source" && dpkg-shlibdeps -O "$root/usr/bin/korvane" | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "$0: dpkg-shlibdeps found no libraries for $binary" >&2
  exit 1
fi
installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)

sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
  -e "s/@DEPENDS@/$depends/" "$packaging/control.in" >"$root/DEBIAN/control"
chmod 644 "$root/DEBIAN/control"

mkdir -p "$output_dir"
package=$output_dir/korvane_${version}_${architecture}.deb
dpkg-deb --root-owner-group --build "$root" "$package" >/dev/null
echo "$package"
