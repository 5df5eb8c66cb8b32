/*
 * Implements the headless window, display, buffer, message and URL calls; CreateWindow must come
 * first, then SetDisplayMode allocates the pixels that LockBackBuffer hands out, and PeekMessage
 * drains what PostMessage queued.
 */
#include "platform/headless/headless_platform.h"

#include "core/log.h"

namespace lumessa {

bool THeadlessPlatform::CreateWindow(std::string_view caption) {
  caption_ = caption;
  windowExists_ = true;
  return true;
}

void THeadlessPlatform::SetIcon(const uint32_t* pixels, int width, int height) {
  if (!windowExists_ || !pixels || width <= 0 || height <= 0) return;
  // Holds width*height pixels, so 16x16 keeps 256; both sizes are widened before multiplying.
  icon_.assign(pixels, pixels + size_t(width) * size_t(height));
  iconWidth_ = width;
}

bool THeadlessPlatform::SetDisplayMode(int width, int height, bool fullScreen) {
  if (!windowExists_ || width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  fullScreen_ = fullScreen;  // nothing to switch: full screen is only remembered
  // Each mode change clears the picture to zero.
  buffer_.assign(size_t(width) * size_t(height), 0);
  return true;
}

bool THeadlessPlatform::LockBackBuffer(TBackBuffer& buffer) {
  if (!windowExists_ || buffer_.empty()) return false;
  buffer.bits = reinterpret_cast<uint8_t*>(buffer_.data());
  // Four bytes per pixel: 640 wide gives a pitch of 2560.
  buffer.pitch = width_ * 4;
  buffer.width = width_;
  buffer.height = height_;
  buffer.bitsPerPixel = 32;
  buffer.redMask = 0x00FF0000;
  buffer.greenMask = 0x0000FF00;
  buffer.blueMask = 0x000000FF;
  return true;
}

bool THeadlessPlatform::PeekMessage(TMessage& message) {
  // Pushed to the front so a signal overtakes queued messages; the take clears the flag, so one
  // signal gives one message.
  if (TakeTerminationRequest()) queue_.push_front({WM_ENDSESSION, 1, 0});
  if (queue_.empty()) return false;
  message = queue_.front();
  queue_.pop_front();
  return true;
}

bool THeadlessPlatform::OpenUrl(std::string_view url) {
  // A headless run never starts desktop programs; it only says what it would have opened.
  Log("headless: not opening %.*s", int(url.size()), url.data());
  // False tells the caller nothing was opened.
  return false;
}

}  // namespace lumessa
