#pragma once

// Counts the allocations through operator new made by the calling thread between the two calls.
void startCountingAllocations();
long stopCountingAllocations();
