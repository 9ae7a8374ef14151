#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when they are missing.
# Run as root it uses apt-get; otherwise it names what is missing and stops.
set -euo pipefail

# desktop-file-utils, appstream and groff-base: the test command validates the installed menu
# entry and the metainfo, and reads the manual pages with groff's warnings on.
packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev clang-format
          qt6-base-dev desktop-file-utils appstream groff-base)
# chromium and python3: the lookup page is tested in a headless browser over a web server on
# 127.0.0.1.
packages+=(chromium python3)
for option in "$@"; do
    case "$option" in
    # xvfb and xauth: the window is timed on a virtual X server too.
    --bench) packages+=(libbenchmark-dev time xvfb xauth) ;;
    --profile) packages+=(linux-perf valgrind) ;;
    # The Debian package (scripts/package-deb) and its icons (scripts/make-icons).
    --deb) packages+=(dpkg-dev fakeroot file lintian librsvg2-bin) ;;
    --screenshot) packages+=(xvfb xauth imagemagick x11-utils) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # The Windows programs: cross-built with mingw-w64, tested under Wine (the window on a
    # virtual display, with Wine's fonts and fonts of Arial's metrics), packed into a zip.
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth zip fonts-wine
                          fonts-liberation) ;;
    # The ARM Linux programs (arm64 and armhf): Debian's cross compilers, the target's C++
    # runtime and Qt 6 through multiarch (the window; moc and rcc are the host's), qemu-user to
    # run their tests, and what scripts/package-deb needs to make their packages.
    --arm)
        arm=yes
        for arch in arm64 armhf; do
            packages+=("crossbuild-essential-$arch" "libc6:$arch" "libstdc++6:$arch"
                       "qt6-base-dev:$arch" "qt6-qpa-plugins:$arch")
        done
        packages+=(qemu-user-static dpkg-dev fakeroot file lintian) ;;
    esac
done

# A test that starts the CLI as a child process starts an ARM program from an ARM program:
# the kernel hands it to qemu through binfmt_misc, which Debian's qemu-user-static registers
# only where systemd runs (not in a container or a bare virtual machine).
registerQemu() {
    local binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/qemu-aarch64" ] && [ -e "$binfmt/qemu-arm" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "qemu is not registered in binfmt_misc; as root: scripts/setup.sh --arm" >&2
        exit 1
    fi
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
    for name in qemu-aarch64 qemu-arm; do
        [ -e "$binfmt/$name" ] || cat "/usr/lib/binfmt.d/$name.conf" >"$binfmt/register"
    done
}
# The target architectures are known to dpkg before their packages are looked for.
foreignArchitectures=$(dpkg --print-foreign-architectures)
newArchitectures=()
if [ -n "${arm:-}" ]; then
    for arch in arm64 armhf; do
        grep -qx "$arch" <<<"$foreignArchitectures" || newArchitectures+=("$arch")
    done
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    [ -z "${arm:-}" ] || registerQemu
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    [ ${#newArchitectures[@]} -eq 0 ] ||
        echo "Add the architectures first: sudo dpkg --add-architecture ${newArchitectures[*]}" >&2
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for arch in "${newArchitectures[@]}"; do
    dpkg --add-architecture "$arch"
done
# Another apt or dpkg (an unattended upgrade) may hold the lock: wait for it, up to ten minutes.
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
[ -z "${arm:-}" ] || registerQemu
