# A 32-bit Linux build of the same sources, with the 32-bit Windows target's
# arithmetic (floating_point.cmake): the way the tests run i686 code on a
# kernel that starts no 32-bit program itself. Its programs, tests and the
# console program the tests start run under qemu-i386 (Debian's qemu-user);
# g++-multilib provides -m32.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
find_program(ORVELLE_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVELLE_QEMU_I386})
