#pragma once

// Counts the calls to the C allocator (malloc and its kin, and so operator new) on the calling thread, in this
// program and in every library it loads: the framework's buffers allocate through malloc, past any operator new.
void startCountingMallocs();
long stopCountingMallocs();
