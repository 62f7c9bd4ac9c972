/*
 * KBitmap keeps its pixels in at most one cairo image surface, or none while empty. SetSize,
 * SetSurface, LoadFromPng and Assign each call Release, directly or through SetSurface, before
 * installing a new surface, so the old reference is always dropped. GetPixel and SetPixel convert
 * between the unpremultiplied ARGB colours callers use and cairo's premultiplied storage. PNG
 * bytes pass through in-memory read and write callbacks, and the stream and file methods are thin
 * wrappers over LoadFromPng and SaveToPng.
 */
#include "pack/bitmap.h"

#include <cstring>

#include "rtl/files.h"
#include "rtl/format.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/rttibuilder.h"

namespace pack {

KBitmap::KBitmap(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }

KBitmap::~KBitmap() { Release(); }

void KBitmap::Release() {
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = nullptr;
}

int KBitmap::Width() const { return FSurface ? cairo_image_surface_get_width(FSurface) : 0; }
int KBitmap::Height() const { return FSurface ? cairo_image_surface_get_height(FSurface) : 0; }

void KBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0)
    throw EInvalidGraphic(rtl::Format("Invalid bitmap size %d x %d", AWidth, AHeight));
  // Releasing before the new surface is created means a failed creation leaves the bitmap empty,
  // not holding its old pixels.
  Release();
  if (AWidth == 0 || AHeight == 0) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, AWidth, AHeight);
  // cairo reports failure with an error surface rather than nullptr, and that surface still has to
  // be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EInvalidGraphic(rtl::Format("Invalid bitmap size %d x %d", AWidth, AHeight));
  }
  FSurface = s;
}

void KBitmap::SetSurface(cairo_surface_t* ASurface) {
  // Returning early here keeps Release from destroying the very surface that is about to be kept.
  if (ASurface == FSurface) return;
  Release();
  if (!ASurface) return;
  // A rejected surface is still taken over: it is destroyed before the throw, so the caller must
  // not destroy it again. The previous surface has already been released by then.
  if (cairo_surface_get_type(ASurface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_status(ASurface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(ASurface);
    throw EInvalidGraphic("Not an image surface");
  }
  FSurface = ASurface;
}

void KBitmap::Clear(rtl::TAlphaColor AColor) {
  if (!FSurface) return;
  cairo_t* cr = cairo_create(FSurface);
  // SOURCE replaces each pixel, alpha included, instead of blending over it, so a transparent
  // colour really clears.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  uint32_t c = AColor;
  // cairo takes unpremultiplied channels in the range 0..1. For example, 0x80FF0000 becomes red
  // 1.0, green 0, blue 0 and alpha 128/255.
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

namespace {
uint32_t* PixelAt(cairo_surface_t* s, int X, int Y) {
  if (!s || X < 0 || Y < 0 || X >= cairo_image_surface_get_width(s) ||
      Y >= cairo_image_surface_get_height(s))
    throw rtl::ERangeError(rtl::SRangeError);
  // Flushing pushes pending cairo drawing into memory before the raw data is touched. Rows are
  // addressed by stride, which can be larger than 4 × width.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  return reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(Y) * stride) + X;
}
}  // namespace

rtl::TAlphaColor KBitmap::GetPixel(int X, int Y) const {
  uint32_t p = *PixelAt(FSurface, X, Y);
  // An RGB24 surface leaves its top byte unused, so the pixel is reported as opaque.
  if (cairo_image_surface_get_format(FSurface) == CAIRO_FORMAT_RGB24) return 0xFF000000u | p;
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  // Divides out alpha with rounding. For example, a = 128 and a stored channel of 64 give (64·255
  // + 64) / 128 = 128.
  auto un = [a](uint32_t v) { return (v * 255 + a / 2) / a; };
  return (a << 24) | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 | un(p & 0xFF);
}

void KBitmap::SetPixel(int X, int Y, rtl::TAlphaColor AColor) {
  uint32_t* p = PixelAt(FSurface, X, Y);
  uint32_t c = AColor, a = c >> 24;
  // Premultiplies with rounding. For example, 0x80FF0000 stores red as (255·128 + 127) / 255 =
  // 128, giving 0x80800000.
  auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
  *p = (a << 24) | pre((c >> 16) & 0xFF) << 16 | pre((c >> 8) & 0xFF) << 8 | pre(c & 0xFF);
  // Marks the surface dirty so cairo does not keep using a cached copy of its old contents.
  cairo_surface_mark_dirty(FSurface);
}

namespace {
struct TReadCtx {
  std::string_view data;
  size_t pos = 0;
};
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* ctx = static_cast<TReadCtx*>(closure);
  // Comparing against the bytes that remain avoids overflow, since pos never passes size. A short
  // read makes cairo return an error surface.
  if (ctx->data.size() - ctx->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, ctx->data.data() + ctx->pos, length);
  ctx->pos += length;
  return CAIRO_STATUS_SUCCESS;
}
cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

void KBitmap::LoadFromPng(std::string_view APngBytes) {
  if (APngBytes.empty()) {
    Release();
    return;
  }
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Checking the fixed PNG file signature first means non-PNG input fails with the same message as
  // a corrupt PNG, and the current image is kept.
  if (APngBytes.size() < 8 || std::memcmp(APngBytes.data(), kSignature, 8) != 0)
    throw EInvalidGraphic("Bitmap image is not valid");
  TReadCtx ctx{APngBytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&ReadPng, &ctx);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  // The bitmap is replaced only after decoding succeeds, so a failed load leaves the old image in
  // place.
  SetSurface(s);
}

std::string KBitmap::SaveToPng() const {
  std::string out;
  if (!FSurface) return out;
  cairo_status_t st = cairo_surface_write_to_png_stream(FSurface, &WritePng, &out);
  if (st != CAIRO_STATUS_SUCCESS) throw EInvalidGraphic(cairo_status_to_string(st));
  // An empty bitmap gives an empty string, so SaveToStream and SaveToFile write no bytes for it.
  return out;
}

void KBitmap::LoadFromStream(rtl::TStream* AStream) { LoadFromPng(AStream->ReadRest()); }

void KBitmap::SaveToStream(rtl::TStream* AStream) const { AStream->WriteBuffer(SaveToPng()); }

void KBitmap::LoadFromFile(const std::string& AFileName) {
  rtl::TFileStream f(AFileName, rtl::fmOpenRead);
  LoadFromStream(&f);
}

void KBitmap::SaveToFile(const std::string& AFileName) const {
  rtl::WriteFileAtomically(AFileName, SaveToPng());
}

void KBitmap::Assign(rtl::TPersistent* Source) {
  if (auto* src = rtl::As<KBitmap>(Source)) {
    if (src == this) return;
    if (src->IsEmpty()) {
      Release();
      return;
    }
    int w = src->Width(), h = src->Height();
    // The copy is drawn into a new ARGB32 surface, so it does not share pixels with the source. An
    // RGB24 source arrives here as opaque pixels.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, src->FSurface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    SetSurface(s);
    return;
  }
  // Sources of any other type go to the base Assign.
  rtl::TPersistent::Assign(Source);
}

RTL_REGISTER(KBitmap, "pack.bitmap") {
  b.readonly("Width", &KBitmap::Width).as_public().readonly("Height", &KBitmap::Height).as_public();
}

}  // namespace pack
