# The DOS build: Debian's own g++, making 16-bit code for a 386 in real mode
# (-m16), freestanding, without exceptions, run-time type information or any
# library: the program's own runtime (src/base/dos_start.cpp,
# dos_runtime.cpp) supplies what the code calls. Each program is linked by
# cmake/msdos-com.ld at offset 100h of one segment and copied out as a flat
# .COM, or by cmake/msdos-exe.ld as a small-model .EXE (orvant_dos_com and
# orvant_dos_exe in cmake/msdos-com.cmake). Needs g++ and, for the 32-bit
# headers the library's headers include, libc6-dev-i386.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ORVANT_DOS ON)

# -fno-pic: code at fixed offsets; -fno-threadsafe-statics: one thread, no
# guard calls; no unwind tables, stack protector or frame pointer: nothing
# reads them, and every byte counts in 64 KiB (g++ keeps the frame pointer
# in 16-bit code unless told: some 1,500 bytes). -mpreferred-stack-boundary=2:
# frames kept to the 4 bytes a 386 needs, not the 16 of SSE's vectors, which
# nothing here uses (the stack starts at FFFEh, on no boundary of 16 anyway);
# some 900 bytes less code of the frames' padding.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fomit-frame-pointer -fno-threadsafe-statics \
-mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections")
# Every build type optimises hard for size (CMake's own defaults would add
# -O3): the whole program's code only just fits its segment of 64 KiB.
# -mregparm=3: arguments in registers, in every function, the runtime's and
# the compiler's own calls of it alike (nothing is linked that was built
# otherwise); -mrtd: the rest taken off the stack by the function called,
# once, rather than after each of its calls (some 400 bytes); with
# link-time optimisation in one partition, so that no function is made
# twice. A program whose code outgrows its segment fails
# its link (cmake/msdos-exe.ld).
foreach(type RELEASE RELWITHDEBINFO MINSIZEREL DEBUG)
  set(CMAKE_CXX_FLAGS_${type} "-Oz -mregparm=3 -mrtd -DNDEBUG" CACHE STRING "The DOS build's flags of this build type")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -static -no-pie -flto-partition=one -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
