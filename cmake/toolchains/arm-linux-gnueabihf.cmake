# Cross-builds the 32-bit ARM Linux programs (armhf: ARMv7 with hardware floating point, a
# Raspberry Pi 2 or later with a 32-bit system; not the ARMv6 of the Pi 1 and Zero) with
# Debian's crossbuild-essential-armhf; tests run under qemu-arm-static. Here long and size_t
# have 32 bits.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ADIF2TROVAK_ARM_TRIPLET arm-linux-gnueabihf)
set(ADIF2TROVAK_ARM_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm.cmake)
