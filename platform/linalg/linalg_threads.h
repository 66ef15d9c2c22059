#pragma once

// The processing thread must not hand its matrix products to a pool of helper threads: a block's
// small products cost more to distribute than to compute, and real-time code must not wait on
// other threads. Call once at load time, before any processing, from any thread.
void linalg_use_one_thread();
