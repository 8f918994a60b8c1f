// A function the compiler must inline: for the few hot loops whose callee is too large
// for its own judgement.
#pragma once

#if defined(__GNUC__)
#define KIV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KIV_ALWAYS_INLINE inline
#endif
