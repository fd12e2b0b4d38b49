# Cross-build for the controller board: ARMv5TE, soft-float EABI (Debian's
# armel), with Debian's cross compiler (crossbuild-essential-armel).
#
# KORVEX_ARM_SYSROOT names a directory laid out like / that holds what the
# cross compiler does not bring: SQLite's headers and libraries for armel and
# a GoogleTest built with this file (scripts/lib/arm.sh prepares it). Programs
# and packages are searched on the build machine, libraries and headers only
# there and in the cross compiler's own tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
# 64-bit file offsets and time: a 32-bit time_t ends in 2038 and a 32-bit
# off_t at 2 GB, both well inside a controller's life and a flash test.
set(korvex_arm_flags "-march=armv5te -mfloat-abi=soft -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "${korvex_arm_flags}")
set(CMAKE_CXX_FLAGS_INIT "${korvex_arm_flags}")

# The sysroot reaches try_compile projects (GoogleTest's, CMake's own checks).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVEX_ARM_SYSROOT)
if(NOT KORVEX_ARM_SYSROOT AND DEFINED ENV{KORVEX_ARM_SYSROOT})
  set(KORVEX_ARM_SYSROOT $ENV{KORVEX_ARM_SYSROOT})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi ${KORVEX_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
