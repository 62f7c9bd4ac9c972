// KBitmap: the pack's bitmap, 32-bit ARGB pixels in a cairo image surface.
// Its stream format is PNG.
#pragma once

#include <cstdint>
#include <string>

#include <cairo.h>

#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/stream.h"
#include "rtl/types.h"

namespace pack {

using Exception = rtl::Exception;
RTL_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

class KBitmap : public rtl::TPersistent, public rtl::IStreamPersist {
  RTL_CLASS(KBitmap, rtl::TPersistent)
  KBitmap() = default;
  KBitmap(int AWidth, int AHeight);
  ~KBitmap() override;

  int Width() const;
  int Height() const;
  bool IsEmpty() const { return FSurface == nullptr; }
  // Transparent pixels; 0 × 0 empties the bitmap. EInvalidGraphic for a
  // negative size or one cairo cannot hold.
  void SetSize(int AWidth, int AHeight);
  void Clear(rtl::TAlphaColor AColor);

  // Unpremultiplied ARGB; ERangeError outside the bitmap.
  rtl::TAlphaColor GetPixel(int X, int Y) const;
  void SetPixel(int X, int Y, rtl::TAlphaColor AColor);

  // The surface to draw into or from; nullptr while empty. Call
  // cairo_surface_mark_dirty after drawing into it directly.
  cairo_surface_t* Surface() const { return FSurface; }
  // Takes over a reference to an image surface (ARGB32 or RGB24).
  void SetSurface(cairo_surface_t* ASurface);

  // PNG from the stream's position; an empty stream remainder empties the
  // bitmap. EInvalidGraphic when the bytes are not a PNG image.
  void LoadFromStream(rtl::TStream* AStream) override;
  // PNG at the stream's position; nothing for an empty bitmap.
  void SaveToStream(rtl::TStream* AStream) const override;
  void LoadFromFile(const std::string& AFileName);
  void SaveToFile(const std::string& AFileName) const;
  void LoadFromPng(std::string_view APngBytes);
  std::string SaveToPng() const;

  void Assign(rtl::TPersistent* Source) override;

 private:
  void Release();
  cairo_surface_t* FSurface = nullptr;
};

}  // namespace pack
