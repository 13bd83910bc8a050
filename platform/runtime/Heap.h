// The process's allocation policy.
#pragma once

// Chosen once at program start, before the first large allocation: blocks below 32 MiB come from
// the heap rather than from mappings of their own, and the heap gives memory back to the system
// only when more than 64 MiB lie free at its top. A program that allocates and frees texts of a
// few hundred kilobytes in turn (each a little larger than the last) then reuses its heap instead
// of mapping, faulting in and returning fresh pages every turn.
void UseSteadyHeap();
