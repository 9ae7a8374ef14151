# Sourced by the scripts that run ARM programs under qemu-user themselves. qemuLdPrefix BUILD
# prints the QEMU_LD_PREFIX that the ARM toolchain chose for the build folder BUILD (the
# target's loader and C library, of one version: cmake/toolchains/linux-arm.cmake), and nothing
# for a build that is not an ARM one.
qemuLdPrefix() {
    sed -n 's/^ADIF2TROVAK_QEMU_LD_PREFIX:INTERNAL=//p' "$1/CMakeCache.txt"
}
