# A .COM is loaded whole into one segment after the 256 bytes of the PSP,
# and its stack and heap need room there too: a file that leaves less than
# 16 KiB of the 64 KiB fails the build.
file(SIZE ${COM} size)
math(EXPR left "65536 - 256 - ${size}")
if(left LESS 16384)
  message(FATAL_ERROR "${COM}: ${size} bytes leave ${left} of the segment for the data, stack and heap")
endif()
