#pragma once
// Large pixel buffers that come back again and again (frames, captures, resampled and decoded
// pictures): a surface made here takes its memory from the buffers of its size freed last,
// instead of the system mapping fresh pages, faulting them in one by one and unmapping them
// each time. Small surfaces come from the heap as cairo's own do. A freed buffer that nothing
// asks for again within two seconds of the main run loop's clock goes back to the system.
#include <cairo.h>

#include <cstddef>

// An image surface of w × h in `format`, cleared, as cairo_image_surface_create makes it.
cairo_surface_t* PixelBuffersCreateSurface(cairo_format_t format, int w, int h);
// What freed buffers waiting to be used again hold, and the most they may hold (0 keeps none).
std::size_t PixelBuffersIdleBytes();
std::size_t PixelBuffersBudget();
void PixelBuffersSetBudget(std::size_t bytes);
// Buffers handed out again and buffers newly allocated since the start (diagnostics, tests).
std::size_t PixelBuffersReused();
std::size_t PixelBuffersAllocated();
