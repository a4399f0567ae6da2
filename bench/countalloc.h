#pragma once

// Counts the calls to malloc and its kin in this process, when countalloc.c
// is linked into the program.
#ifdef __cplusplus
extern "C" {
#endif

unsigned long countalloc_allocations(void);

#ifdef __cplusplus
}
#endif
