// Attributes that steer the JSON object serializer: leave a property out,
// write it under another name, put a comment member before it.
//
//   b.property("Secret", &TFoo::FSecret).attribute<rtl::TNoSerializeAttribute>()
//    .property("Size", &TFoo::FSize).attribute<rtl::TJsonNameAttribute>("size");
#pragma once

#include <string>

#include "rtl/rtti.h"

namespace rtl {

class TNoSerializeAttribute : public TCustomAttribute {
  RTL_CLASS(TNoSerializeAttribute, TCustomAttribute)
};

class TJsonNameAttribute : public TCustomAttribute {
  RTL_CLASS(TJsonNameAttribute, TCustomAttribute)
  explicit TJsonNameAttribute(std::string name = {}) : Name(std::move(name)) {}
  std::string Name;
};

class TJsonCommentAttribute : public TCustomAttribute {
  RTL_CLASS(TJsonCommentAttribute, TCustomAttribute)
  explicit TJsonCommentAttribute(std::string comment = {}) : Comment(std::move(comment)) {}
  std::string Comment;
};

}  // namespace rtl
