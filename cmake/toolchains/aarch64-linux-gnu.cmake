# Cross-builds the 64-bit ARM Linux programs (arm64: a Raspberry Pi with a 64-bit system) with
# Debian's crossbuild-essential-arm64; tests run under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ADIF2TROVAK_ARM_TRIPLET aarch64-linux-gnu)
set(ADIF2TROVAK_ARM_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm.cmake)
