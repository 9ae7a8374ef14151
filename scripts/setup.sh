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
# bash-completion, zsh and fish: the shell completions are run and read as each shell does.
packages+=(bash-completion zsh fish)
# systemd and strace: the watch's unit is checked by systemd-analyze, and the system calls of
# the watch against its filter.
packages+=(systemd strace)
# dosfstools and fusefat: both publishing modes are tried on a FAT image mounted through FUSE;
# e2fsprogs: an atomic export on an ext4 image whose power is cut.
packages+=(dosfstools fusefat e2fsprogs)
armPackages=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static)
for option in "$@"; do
    case "$option" in
    # xvfb and xauth: the window is timed on a virtual X server too.
    --bench) packages+=(libbenchmark-dev time xvfb xauth) ;;
    # qemu-user: bench/instructions.sh counts the instructions of each code path under it.
    --profile) packages+=(linux-perf valgrind qemu-user) ;;
    # The Debian package (scripts/package-deb) and its icons (scripts/make-icons).
    --deb) packages+=(dpkg-dev fakeroot file lintian librsvg2-bin) ;;
    --screenshot) packages+=(xvfb xauth imagemagick x11-utils) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # The Windows programs: cross-built with mingw-w64, tested under Wine (the window on a
    # virtual display, with Wine's fonts and fonts of Arial's metrics), packed into a zip and
    # an MSI (built by wixl, completed and read back by msitools).
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth zip fonts-wine
                          fonts-liberation unzip wixl msitools) ;;
    # The ARM Linux programs (arm64 and armhf): Debian's cross compilers, with their own C and
    # C++ libraries for the target, and qemu-user to run the core, the CLI and their tests.
    --arm) packages+=("${armPackages[@]}") ;;
    # The ARM window and packages, with the above: Qt 6 of the targets and their C++ runtime
    # through multiarch (moc and rcc are the host's), and what scripts/package-deb needs.
    --arm-qt)
        armQt=yes
        packages+=("${armPackages[@]}" dpkg-dev fakeroot file lintian)
        for arch in arm64 armhf; do
            packages+=("libc6:$arch" "libstdc++6:$arch" "qt6-base-dev:$arch"
                       "qt6-qpa-plugins:$arch")
        done ;;
    esac
done

# The target architectures are known to dpkg before their packages are looked for.
foreignArchitectures=$(dpkg --print-foreign-architectures)
newArchitectures=()
if [ -n "${armQt:-}" ]; then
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
