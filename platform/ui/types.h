// Geometry, mouse and key types of the UI framework. Geometry is in logical
// pixels as single-precision floats; the backend scales to device pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "rtl/typeinfo.h"

namespace ui {

// A point or offset in logical pixels; + and - work per component, so the difference of two points
// is the vector between them.
struct TPointF {
  float X = 0, Y = 0;
  constexpr TPointF() = default;
  constexpr TPointF(float AX, float AY) : X(AX), Y(AY) {}
  constexpr bool operator==(const TPointF&) const = default;
  constexpr TPointF operator+(TPointF o) const { return {X + o.X, Y + o.Y}; }
  constexpr TPointF operator-(TPointF o) const { return {X - o.X, Y - o.Y}; }
};

struct TSizeF {
  float Width = 0, Height = 0;
  constexpr bool operator==(const TSizeF&) const = default;
};

// Stores four edges rather than origin and size. Width and Height are derived from the edges, and
// a rectangle with Right <= Left or Bottom <= Top counts as empty.
struct TRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr TRectF() = default;
  constexpr TRectF(float L, float T, float R, float B) : Left(L), Top(T), Right(R), Bottom(B) {}
  static constexpr TRectF FromSize(float X, float Y, float W, float H) {
    // FromSize(10, 20, 30, 5) gives Left 10, Top 20, Right 40, Bottom 25.
    return {X, Y, X + W, Y + H};
  }
  constexpr float Width() const { return Right - Left; }
  constexpr float Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Right and bottom edges are outside, as for pixels.
  constexpr bool Contains(TPointF P) const {
    // Rectangle 0,0,10,10 contains (0,0) and (9.5,9.5), but not (10,5).
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  constexpr TPointF TopLeft() const { return {Left, Top}; }
  constexpr TPointF CenterPoint() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
  constexpr TRectF Offset(float DX, float DY) const {
    // Moves all four edges together, so the size is unchanged.
    return {Left + DX, Top + DY, Right + DX, Bottom + DY};
  }
  // Each side moves out by D, so the width grows by 2D; a negative D shrinks the rectangle and can
  // make it empty.
  constexpr TRectF Inflate(float D) const { return {Left - D, Top - D, Right + D, Bottom + D}; }
  TRectF Intersect(const TRectF& o) const {
    TRectF r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
             std::min(Bottom, o.Bottom)};
    // Disjoint rectangles clamp to zero size at the larger Left or Top instead of a negative size.
    // For example, (0,0,10,10) with (20,0,30,10) gives (20,0,20,10), which IsEmpty reports as
    // empty.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
  }
  constexpr bool operator==(const TRectF&) const = default;
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
RTL_ENUM(TMouseButton, "System.UITypes", mbLeft, mbRight, mbMiddle)

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
RTL_ENUM(TShiftStateItem, "System.Classes", ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle,
         ssDouble)
using TShiftState = rtl::TSet<TShiftStateItem>;

// Virtual key codes (the platform's values).
namespace vk {
inline constexpr uint16_t Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, End = 35,
                          Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Delete = 46;
}

// How a control is placed inside its parent's padding.
enum class TAlignLayout : uint8_t {
  None,
  Top,
  Left,
  Right,
  Bottom,
  MostTop,
  MostBottom,
  MostLeft,
  MostRight,
  Client,
  Contents,
  Center,
  VertCenter,
  HorzCenter,
  Horizontal,
  Vertical,
};
RTL_ENUM(TAlignLayout, "ui.Types", None, Top, Left, Right, Bottom, MostTop, MostBottom, MostLeft,
         MostRight, Client, Contents, Center, VertCenter, HorzCenter, Horizontal, Vertical)

enum class TTextAlign : uint8_t { Center, Leading, Trailing };
RTL_ENUM(TTextAlign, "ui.Types", Center, Leading, Trailing)

}  // namespace ui

RTL_TYPE_NAME(ui::TShiftState, "System.Classes", "TShiftState")
