// Unit k.Persistence: saves the published properties of an object graph as
// JSON and loads them back through the RTTI.
//
//   KWriter      one object to JSON text through KJSONWriter
//   KReader      JSON text into existing objects, or into new ones by class name
//   KPersistence the class-level state and type rules shared by both, the
//                stream and file operations (mode 0) and the mode-aware
//                operations with the property path filter (modes 1 and 2)
//
// Layout of the text: one compact JSON value per object; an object begins
// with the member named by KPersistence::ClassTypeVariable ("$type") holding
// its class name, then its published properties sorted by name.
//
// Every call runs on the caller's thread; the class-level state is process
// wide and unguarded, meant for one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/stringlist.h"
#include "rtl/typeinfo.h"

namespace rtl {
class TCollectionItem;
}

namespace k {

class tLogTest;

using KExcludePropertyListArray = std::vector<std::string>;

// Names of control properties, offered as a ready exclusion list (nothing
// applies it by itself).
extern const KExcludePropertyListArray ExcludePropertyList;

// When true a property holding a component is written as the component's name.
extern bool gExcludeComponents;
// The last exclude-events setting made on a writer or reader.
extern bool gExcludeEvents;

// --- events -----------------------------------------------------------------

// May write the value itself through AWriter and clear ACanWrite to suppress
// the normal writing, or only veto.
using KWriterCustomWritePropertyEvent =
    rtl::TEvent<void(rtl::TObject* AObject, const std::string& APropertyName,
                     rtl::TTypeKind APropertyKind, KJSONWriter* AWriter, bool& ACanWrite)>;
// May change whether an object-valued property is written (read) by name.
using KWriterCustomIsAssignablePropertyEvent =
    rtl::TEvent<void(rtl::TObject* AObject, const std::string& APropertyName, bool& AIsAssignable)>;
// The reader's counterpart: clearing ACanRead means the hook consumed the value.
using KReaderCustomReadPropertyEvent =
    rtl::TEvent<void(rtl::TObject* AObject, const std::string& APropertyName,
                     rtl::TTypeKind APropertyKind, KJSONReader* AReader, bool& ACanRead)>;
// Receives one log line.
using tkjLogEvent = rtl::TEvent<void(const std::string& s)>;

// --- interfaces -------------------------------------------------------------

// Objects that veto single properties in mode 0. The four stream and file
// operations default to the class operations of KPersistence on the object.
class IKPersistence : public rtl::IInterface {
  RTL_INTERFACE(IKPersistence, "k.Persistence", "{C8E75362-6F14-4D0A-A09F-93AA554153EA}")
  virtual void SaveSettingsToFile(const std::string& AFileName);
  virtual void LoadSettingsFromFile(const std::string& AFileName);
  virtual void SaveSettingsToStream(rtl::TStream* AStream);
  virtual void LoadSettingsFromStream(rtl::TStream* AStream);
  virtual bool CanSaveProperty(rtl::TObject* AObject, const std::string& APropertyName,
                               rtl::TTypeKind AKind) = 0;
  virtual bool CanLoadProperty(rtl::TObject* AObject, const std::string& APropertyName,
                               rtl::TTypeKind AKind) = 0;
};

// A host that creates objects for the reader.
class IKBasePersistenceIO : public rtl::IInterface {
  RTL_INTERFACE(IKBasePersistenceIO, "k.Persistence", "{336A7195-B5E9-4C5C-AC5A-4D908FADCF1E}")
  virtual rtl::TObject* CreateObject(const std::string& AClassName, rtl::TClass ABaseClass) = 0;
};

// A host that writes objects of some classes as reference texts.
class IKPersistenceIO : public IKBasePersistenceIO {
  RTL_INTERFACE(IKPersistenceIO, "k.Persistence", "{2EAA9D3E-4AC0-4B62-ADD7-AB9558BD5874}")
  virtual bool NeedsObjectReference(rtl::TClass AClass) = 0;
  virtual std::string GetObjectReference(rtl::TObject* AObject) = 0;
  virtual rtl::TObject* FindObject(const std::string& AReference) = 0;
  virtual void FixOwners(rtl::TObject* AObject, rtl::TObject* AList) = 0;
};

// Lists and collections that name their item class.
class IKBaseListIO : public rtl::IInterface {
  RTL_INTERFACE(IKBaseListIO, "k.Persistence", "{1ED2F62A-1F64-41E6-B3AA-CAD3E054EB2B}")
  virtual rtl::TClass GetItemClass() = 0;
};

// Collections that add items themselves.
class IKBaseCollectionIO : public rtl::IInterface {
  RTL_INTERFACE(IKBaseCollectionIO, "k.Persistence", "{30E849FE-8E67-4313-A3F2-1619E215E2A2}")
  virtual rtl::TCollectionItem* AddItem(rtl::TObject* AObject) = 0;
};

// --- errors -----------------------------------------------------------------

// The reader's error: a missing class-name member, a class that is unknown,
// of the wrong base or not creatable, and input nested deeper than the reader
// follows.
class EKReaderException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  const char* ClassName() const noexcept override { return "EKReaderException"; }
};

// Objects nested deeper than this in the input raise EKReaderException.
inline constexpr int kMaxReadDepth = 64;

// --- facade -----------------------------------------------------------------

class KPersistence : public rtl::TObject {
  RTL_CLASS(KPersistence, rtl::TObject)
  KPersistence();
  ~KPersistence() override;
  tLogTest& wisp() const;

  // Class-level state.
  static std::string ClassTypeVariable;
  static rtl::TObject* FRootObject;
  static rtl::TObject* FIOReference;
  static KExcludePropertyListArray FExcludeProperties;
  static KReaderCustomReadPropertyEvent FOnCustomReadProperty;
  static KWriterCustomWritePropertyEvent FOnCustomWriteProperty;

  // Type rules.
  static rtl::TTypeKind GetPropInfoType(const rtl::TRttiProperty& prop);
  static std::string GetPropInfoName(const rtl::TRttiProperty& prop);
  static bool IsWriteOnly(const rtl::TRttiProperty& prop);
  static bool IsReadOnly(const rtl::TRttiProperty& prop);
  static bool IsAssignableProperty(rtl::TObject* obj, const rtl::TRttiProperty& prop);
  static bool IsColor(std::string_view typeName);
  static bool IsStrokeKind(std::string_view typeName);
  static bool IsFillKind(std::string_view typeName);
  static bool IsDate(std::string_view typeName);
  static bool IsDateTime(std::string_view typeName);
  static bool IsTime(std::string_view typeName);
  static bool IsGenericList(rtl::TClass AClass, std::string_view AType);
  static bool IsGenericDictionary(rtl::TClass AClass);
  static bool IsCollection(rtl::TClass AClass);
  static bool IsComponent(rtl::TClass AClass);
  static bool IsControl(rtl::TClass AClass);
  static bool IsList(rtl::TClass AClass);
  static bool IsDescendingClass(rtl::TClass AClass, std::initializer_list<std::string_view> names);
  static bool IsBitmap(rtl::TClass AClass);
  static bool IsStrings(rtl::TClass AClass);
  static std::string GetPropInfoTypeName(const rtl::TRttiProperty& prop);
  static const rtl::TTypeInfo* GetPropInfoDataTypeInfo(const rtl::TRttiProperty& prop);
  static rtl::TClass GetPropInfoDataTypeInfoClassType(const rtl::TRttiProperty& prop);
  static std::string GetEnumName(const rtl::TTypeInfo* type, int64_t value);
  static void GetEnumValues(rtl::TStrings* list, const rtl::TRttiProperty& prop);

  // The published properties of a class and its ancestors, sorted by name
  // (ASCII letters without case; a prefix first). Computed once per class.
  static const std::vector<rtl::TRttiProperty>& SortedProperties(rtl::TClass AClass);
  // List membership of the filters: equal without case, except that a text
  // naming an accent ("cute", "grave", "uml", ...) must match exactly.
  static bool InPropertyList(const KExcludePropertyListArray& list, std::string_view text);

  // A new object of the registered class AClassName, which must descend from
  // ABaseClass (when given). EKReaderException when unknown, of another base
  // or of a kind that cannot be created.
  static rtl::TObject* CreateObject(const std::string& AClassName, rtl::TClass ABaseClass);

  // Mode 0. Number format settings are "." and "," for the call and restored
  // afterwards, also when it fails.
  static void SaveSettingsToStream(rtl::TObject* AObject, rtl::TStream* AStream);
  // Reads from the start of the stream.
  static void LoadSettingsFromStream(rtl::TObject* AObject, rtl::TStream* AStream);
  // Replaces the file whole (temporary file and rename): a failing save
  // leaves the old file as it was and raises.
  static void SaveSettingsToFile(rtl::TObject* AObject, const std::string& AFileName);
  static void LoadSettingsFromFile(rtl::TObject* AObject, const std::string& AFileName);
  static void DoCustomWriteProperty(rtl::TObject* AObject, const std::string& APropertyName,
                                    rtl::TTypeKind AKind, KJSONWriter* AWriter, bool& ACanWrite);
  static void DoCustomReadProperty(rtl::TObject* AObject, const std::string& APropertyName,
                                   rtl::TTypeKind AKind, KJSONReader* AReader, bool& ACanRead);

  // Mode-aware operations: the result (owned by the caller) is a copy of the
  // log lines. After a save Fproplist holds the paths the filter let through.
  std::unique_ptr<rtl::TStringList> AMSaveSettingsToStream(rtl::TObject* AObject, int32_t amode,
                                                           const KExcludePropertyListArray& aProps,
                                                           bool aDoLog, bool adoLogOnlyEx,
                                                           bool adoEv, bool aExComps,
                                                           rtl::TStream* AStream);
  std::unique_ptr<rtl::TStringList> AMLoadSettingsFromStream(
      rtl::TObject* AObject, int32_t amode, const KExcludePropertyListArray& aProps, bool aDoLog,
      bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream* AStream);
  void dolog(const std::string& s);

  std::unique_ptr<rtl::TStringList> Fproplist;
  bool Flog = false;
  std::unique_ptr<rtl::TStringList> logtext;
};

// Cuts the item part out of a path: the first occurrence of AId and what
// follows it up to the next ".". root.Buttons.Item3.Caption with ".Item"
// gives root.Buttons.Caption. No segment boundaries are checked (so
// root.Items.Item3.Caption gives root.Item3.Caption); with no "." after the
// occurrence the path ends before it.
std::string ChopIndex(const std::string& AName, std::string_view AId);

// --- writer -----------------------------------------------------------------

class KWriter : public rtl::TObject {
  RTL_CLASS(KWriter, rtl::TObject)
  explicit KWriter(rtl::TStream* AStream);
  // Frees FWriter, which delivers the text to the stream.
  ~KWriter() override;
  tLogTest& wisp() const;

  void Write(rtl::TObject* AObject);
  // An object with one member AName holding the objects as an array.
  void WriteArray(const std::string& AName, const std::vector<rtl::TObject*>& AObjects);

  void SetExcludedComponents(bool b);
  void SetExcludeEvents(bool b);
  void SetMode(int32_t m);
  void SetExcludeProperties(const KExcludePropertyListArray& a);
  void SetIOReference(rtl::TObject* o);
  void SetRootObject(rtl::TObject* o);
  void DoLog(const std::string& s);

  // The filter of modes 1 and 2.
  bool CheckProp(rtl::TObject* AObject, const rtl::TRttiProperty& APropInfo);
  bool CheckWild(const std::string& AName);
  std::string ChopIndex(const std::string& AName, std::string_view AId) const {
    return k::ChopIndex(AName, AId);
  }
  void GetWildIncs();

  std::unique_ptr<KJSONWriter> FWriter;
  rtl::TObject* FIOReference = nullptr;
  KWriterCustomWritePropertyEvent FOnCustomWriteProperty;
  rtl::TObject* FRootObject = nullptr;
  KWriterCustomIsAssignablePropertyEvent FOnCustomIsAssignableProperty;
  bool FExcludeEvents = true;
  bool FLog = false;
  int32_t fMode = 0;
  KExcludePropertyListArray fExProps, fIncProps;
  bool FLogOnlyExcluded = false, FLogEvents = false;
  std::unique_ptr<rtl::TStringList> FWildIncs;
  std::unique_ptr<rtl::TStringList> fPropList;
  bool fDoPropList = true;
  tkjLogEvent FonLog;
  bool FExcludedComponents = false;
  KExcludePropertyListArray FExcludeProperties;

 private:
  void WriteObject(rtl::TObject* o);
  void WriteSingleObject(rtl::TObject* o);
  void WriteProperties(rtl::TObject* o);
  void WriteProperty(rtl::TObject* o, const rtl::TRttiProperty& prop);
  void WritePropInfoValue(rtl::TObject* o, const rtl::TRttiProperty& prop);
  void WriteGenericObjectList(rtl::TObject* list);
  void WriteItem(const rtl::TValue& v);
};

// --- reader -----------------------------------------------------------------

// One reference met while reading, resolved by KReader::SolveReferences.
class KObjectReference : public rtl::TObject {
  RTL_CLASS(KObjectReference, rtl::TObject)
  KObjectReference(rtl::TObject* AInstance, const rtl::TRttiProperty& AProp, std::string AId)
      : Instance(AInstance), Prop(AProp), Id(std::move(AId)) {}
  rtl::TObject* Instance;
  rtl::TRttiProperty Prop;
  std::string Id;
};

class KReader : public rtl::TObject {
  RTL_CLASS(KReader, rtl::TObject)
  explicit KReader(rtl::TStream* AStream);
  ~KReader() override;
  tLogTest& wisp() const;

  // The root value into the existing object.
  void Read(rtl::TObject* AObject);
  // The root value as a new object (owned by the caller) descending from AClass.
  rtl::TObject* Read(rtl::TClass AClass);
  template <class T>
  std::unique_ptr<T> ReadNew() {
    return std::unique_ptr<T>(static_cast<T*>(Read(T::StaticClass())));
  }
  // The items of the array in member AName of the root object, as new
  // objects (owned by the caller); other members are skipped.
  std::vector<std::unique_ptr<rtl::TObject>> ReadArray(const std::string& AName);
  void SolveReferences();

  void SetExcludedComponents(bool b);
  void SetExcludeEvents(bool b);
  void setmode(int32_t m);
  void SetExcludeProperties(const KExcludePropertyListArray& a);
  void SetIOReference(rtl::TObject* o);
  void SetRootObject(rtl::TObject* o);
  void doLog(const std::string& s);

  bool CheckProp(rtl::TObject* AObject, const rtl::TRttiProperty& APropInfo);
  bool CheckWild(const std::string& AName);
  std::string ChopIndex(const std::string& AName, std::string_view AId) const {
    return k::ChopIndex(AName, AId);
  }
  void GetWildIncs();

  std::vector<std::unique_ptr<KObjectReference>> FReferences;
  std::unique_ptr<KJSONReader> FReader;
  rtl::TObject* FIOReference = nullptr;
  KReaderCustomReadPropertyEvent FOnCustomReadProperty;
  rtl::TObject* FRootObject = nullptr;
  KWriterCustomIsAssignablePropertyEvent FOnCustomIsAssignableProperty;
  tkjLogEvent Fonlog;
  bool Flog = false;
  KExcludePropertyListArray fExProps;
  int32_t Fmode = 0;
  KExcludePropertyListArray fIncProps;
  std::unique_ptr<rtl::TStringList> FWildIncs;
  bool FlogOnlyExcluded = false, FExcludeEvents = false, Flogevents = false;
  bool FExcludedComponents = false;
  KExcludePropertyListArray FExcludeProperties;

 private:
  void ReadObject(rtl::TObject* o);
  void ReadExistingObject(rtl::TObject* o);
  void ReadSingleObjectInto(rtl::TObject* o);
  rtl::TObject* ReadSingleObject(rtl::TClass AClass);
  void ReadProperties(rtl::TObject* o);
  void ReadProperty(rtl::TObject* o, const rtl::TRttiProperty& prop);
  void ReadPropInfoValue(rtl::TObject* o, const rtl::TRttiProperty& prop);
  bool ReadContainer(rtl::TObject* v);
  void ReadGenericScalarList(rtl::TObject* list);
  void ReadGenericObjectList(rtl::TObject* list);
  void ReadGenericDictionary(rtl::TObject* dict);
  void ReadCollection(rtl::TObject* coll);
  void ReadBitmap(rtl::TObject* bmp);
  void ReadStrings(rtl::TObject* strings);
  void ReadClassName(std::string* AClassName);
  rtl::TClass ItemClassOf(rtl::TObject* container, rtl::TClass fallback);
  void AddCreated(rtl::TObject* container, std::unique_ptr<rtl::TObject> item);
  int fDepth = 0;
};

// Start-up rows of the unit: the class data's finalization empties the
// exclusion list and the class-name member; the unit's initialization sets
// the class-name member to "$type".
void KPersistenceClassFinalization();
void KPersistenceInitialization();

}  // namespace k
