// Asks the compiler to inline a function whatever its size: for the few bodies on the
// per-range path whose calls would cost more than their work.
#pragma once

#if defined(_MSC_VER)
#define VELMORA_FORCE_INLINE __forceinline
#else
#define VELMORA_FORCE_INLINE inline __attribute__((always_inline))
#endif
