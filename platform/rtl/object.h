// The object model: TObject (class information), TPersistent (Assign) and
// TComponent (owner, name, owned components).
//
// Every class that takes part in the RTTI declares itself with RTL_CLASS in its
// body and describes its members with RTL_REGISTER (rtl/rttibuilder.h) in its
// source file:
//
//   class TFoo : public rtl::TPersistent {
//     RTL_CLASS(TFoo, rtl::TPersistent)
//    private:
//     int32_t FCount = 0;
//    public:
//     int32_t GetCount() const { return FCount; }
//     void SetCount(int32_t v) { FCount = v; }
//   };
//
//   RTL_REGISTER(TFoo, "unit.name") {
//     b.field("FCount", &TFoo::FCount)
//      .property("Count", &TFoo::GetCount, &TFoo::SetCount);
//   }
//
// The description runs lazily, the first time the class's members are asked
// for, never from a static constructor.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TClassInfo;
using TClass = const TClassInfo*;
template <class C>
class TClassBuilder;

#define RTL_CLASS(Cls, Base)                                              \
 public:                                                                  \
  using inherited = Base;                                                 \
  static ::rtl::TClass StaticClass();                                     \
  ::rtl::TClass ClassType() const override { return Cls::StaticClass(); } \
  static void DescribeClass(::rtl::TClassBuilder<Cls>& b);                \
                                                                          \
 public:

class TObject {
 public:
  using inherited = void;
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  static void DescribeClass(TClassBuilder<TObject>& b);

  // The class name of the most derived class.
  const std::string& ClassName() const;
  bool InheritsFrom(TClass aClass) const;
  template <class T>
  bool Is() const {
    return InheritsFrom(T::StaticClass());
  }
};

class TPersistent : public TObject {
  RTL_CLASS(TPersistent, TObject)
  // Copies the state of Source. The base asks Source to AssignTo this object
  // and raises EConvertError ("Cannot assign a X to a Y") when nobody can.
  virtual void Assign(TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest);
};

enum class TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TPersistent {
  RTL_CLASS(TComponent, TPersistent)
  explicit TComponent(TComponent* AOwner = nullptr);
  // Frees the owned components (last first) and leaves the owner.
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  // The component this one is shown inside (a control's parent); none here.
  // Lets code below the UI walk a control tree without knowing controls.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  const std::string& Name() const { return FName; }
  // Virtual so that descendants can react to renaming.
  virtual void SetName(const std::string& Value);
  int64_t Tag() const { return FTag; }
  void SetTag(int64_t v) { FTag = v; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int i) const;
  // The owned component of that name, compared without regard to ASCII case.
  TComponent* FindComponent(std::string_view AName) const;
  int ComponentIndex() const;

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Asks to be told (Notification with opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  bool Destroying() const { return FDestroying; }
  // Frees the owned components now (last first). Descendants whose owned
  // components need the descendant's own state call it from their destructor.
  void DestroyComponents();

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  TComponent* FOwner = nullptr;
  std::string FName;
  int64_t FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
};

// Checked downcast: nullptr when obj is not a T.
template <class T>
T* As(TObject* obj) {
  return obj && obj->InheritsFrom(T::StaticClass()) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* As(const TObject* obj) {
  return obj && obj->InheritsFrom(T::StaticClass()) ? static_cast<const T*>(obj) : nullptr;
}

}  // namespace rtl
