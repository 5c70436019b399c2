#pragma once
// glibc gives a thread that first allocates while another holds the heap an
// arena of its own, reserving 64 MB of address space for it and keeping it
// to the end. An address-space limit (ulimit -v) counts that reservation as
// if it were memory: two such threads would take more than a small planet
// needs. The run's threads allocate little (their big arrays are large
// blocks), so they share the one heap instead.
//
// Limits the process to one heap arena; arenas made before stay. Does
// nothing where the C library has no such setting.
void shareOneHeapArena();
