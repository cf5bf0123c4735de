#pragma once
// The picture under the cursor while a sample is dragged out of the window: the PNG file
// icons/drag.png (32 x 32, RGBA, opaque; a lime four-pointed star on black), stored in the
// program byte for byte at build time and handed to the drag undecoded.

#include <cstdint>
#include <span>

namespace zerovo::commands {

extern const std::span<const uint8_t> kDragImagePng;

}  // namespace zerovo::commands
