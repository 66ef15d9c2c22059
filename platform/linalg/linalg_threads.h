#pragma once

// The processing thread must not hand its matrix products to a pool of helper threads: a block's
// small products cost more to distribute than to compute, and real-time code must not wait on
// other threads. Call once at load time, before any processing, from any thread.
void linalg_use_one_thread();

// The BLAS keeps one process-wide pool of work buffers that it maps on its first call that needs
// one (OpenBLAS: 128 MB with mmap). One small call made here, before any processing, maps it
// there and not on the processing thread's first block. Call once at load time, from any thread.
void linalg_map_work_memory();
