# What the two ARM Linux toolchains share: Debian's cross compilers (crossbuild-essential-<arch>)
# for ADIF2TROVAK_ARM_TRIPLET, the target's libraries through multiarch (Qt 6 for the window)
# and the programs run under qemu-user. Included by aarch64-linux-gnu.cmake and
# arm-linux-gnueabihf.cmake, which name the triplet, the processor and the emulator.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ADIF2TROVAK_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ADIF2TROVAK_ARM_TRIPLET}-g++)

# The cross toolchain's own C and C++ libraries lie in /usr/<triplet>; the target's other
# libraries (Qt, libc6:<arch> and what they need) in /usr/lib/<triplet> of the host, found
# below / by the library architecture that CMake takes from the compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${ADIF2TROVAK_ARM_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators (moc, rcc) are the host's: qt6-base-dev-tools is the one package of them
# for every architecture.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)

# Tests and test discovery run the programs under qemu-user. QEMU_LD_PREFIX names where the
# target's loader and C library lie, always of one version: the target's own installed through
# multiarch (libc6:<arch>, which Qt for the window brings) where they are, else the cross
# toolchain's in /usr/<triplet>. Never the cross toolchain's loader with the multiarch C
# library: the loader is older and the two disagree on their shared data (a thread start loops
# for ever). A test starts the CLI as a child process through the emulator, which hands the
# variable on. Cached for scripts/compare-arm-corpus, which runs the CLIs the same way.
if(EXISTS /lib/${ADIF2TROVAK_ARM_TRIPLET}/libc.so.6)
    set(ADIF2TROVAK_QEMU_LD_PREFIX / CACHE INTERNAL "")
else()
    set(ADIF2TROVAK_QEMU_LD_PREFIX /usr/${ADIF2TROVAK_ARM_TRIPLET} CACHE INTERNAL "")
endif()
find_program(ADIF2TROVAK_QEMU ${ADIF2TROVAK_ARM_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
    QEMU_LD_PREFIX=${ADIF2TROVAK_QEMU_LD_PREFIX} ${ADIF2TROVAK_QEMU})
