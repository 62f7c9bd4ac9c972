// The JSON object serializer: objects to JSON text and JSON text into
// objects through the RTTI, with options that exclude classes, properties,
// record types and record fields by name, write each object once, and keep a
// diagnostic log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "log/liblogtest.h"
#include "rtl/exceptions.h"
#include "rtl/jsondoc.h"
#include "rtl/object.h"
#include "rtl/rttifwd.h"
#include "rtl/stringlist.h"

namespace k {

RTL_DECLARE_EXCEPTION(ESerializeError, rtl::Exception)
RTL_DECLARE_EXCEPTION(EDeserializeError, rtl::Exception)

enum TSerialLevel : uint8_t { slPublic = 0, slPublished = 1 };
RTL_ENUM(TSerialLevel, "libSerializer", slPublic, slPublished)

class tSerializeroptions : public rtl::TObject {
  RTL_CLASS(tSerializeroptions, rtl::TObject)
  tSerializeroptions();
  tLogTest& wisp() const { return ClassLogger(this); }

  // A line of the diagnostic log.
  void d(const std::string& s) { flog->Add(s); }
  // Excludes every property name (ExAll) or path (ExAllR) of aObject.
  void ExAll();
  void ExAllR();
  // Lets one property name through again.
  void IncP(const std::string& apropname);
  bool isAlllowed(const std::string& apropname);

  bool LogErrors() const { return fLogErrors; }
  void SetLogErrors(bool v) { fLogErrors = v; }
  rtl::TStringList* ExProps() const { return fExProps.get(); }
  rtl::TStringList* ExRecs() const { return fExRecs.get(); }
  bool LogInfo() const { return fLogInfo; }
  void SetLogInfo(bool v) { fLogInfo = v; }
  bool IncEx() const { return fIncEx; }
  void SetIncEx(bool v) { fIncEx = v; }
  rtl::TStringList* ExClasses() const { return fExClasses.get(); }
  bool IncErrors() const { return fIncErrors; }
  void SetIncErrors(bool v) { fIncErrors = v; }
  bool Unique() const { return fUnique; }
  void SetUnique(bool v) { fUnique = v; }
  rtl::TStringList* ExFields() const { return fExFields.get(); }
  bool LevelPublic() const { return fLevelpublic; }
  void SetLevelPublic(bool v) { fLevelpublic = v; }
  rtl::TStringList* Log() const { return flog.get(); }
  const std::string& JS() const { return fJS; }
  void SetJS(const std::string& v) { fJS = v; }
  rtl::TObject* aObject() const { return faObject; }
  void SetaObject(rtl::TObject* v) { faObject = v; }

 private:
  bool fLogErrors = false;
  std::unique_ptr<rtl::TStringList> fExProps;
  std::unique_ptr<rtl::TStringList> fExRecs;
  bool fLogInfo = false;
  bool fIncEx = false;
  std::unique_ptr<rtl::TStringList> fExClasses;
  bool fIncErrors = false;
  bool fUnique = true;
  std::unique_ptr<rtl::TStringList> fExFields;
  bool fLevelpublic = false;
  std::unique_ptr<rtl::TStringList> flog;
  std::string fJS;
  rtl::TObject* faObject = nullptr;
};

// The walker behind TJsonSerializer.
class TJsonRttiWalker {
 public:
  TJsonRttiWalker(TSerialLevel level, bool useEnumNames);

  rtl::TJSONValuePtr SerializeObject(rtl::TObject* obj, const std::string& path);
  rtl::TJSONValuePtr SerializeValue(const rtl::TValue& v, const std::string& path);
  void DeserializeObject(rtl::TObject* obj, const rtl::TJSONValue* json);

  tSerializeroptions* fO = nullptr;
  TSerialLevel fSerializeLevel;
  bool fUseEnumNames;
  bool fUseJsonCaseSense = false;
  std::map<const rtl::TObject*, bool> ObjDone;
  std::map<const rtl::TObject*, std::string> OT;
  std::string co;

 private:
  bool Passes(const rtl::TObject* obj, const rtl::TRttiProperty& p, const std::string& path);
  rtl::TJSONValuePtr SerializeDynArray(const rtl::TValue& v, const std::string& path);
  rtl::TJSONValuePtr SerializeList(rtl::TObject* list, const std::string& path);
  rtl::TJSONValuePtr SerializeRecord(const rtl::TValue& v, const std::string& path);
  void ReadList(rtl::TObject* list, const rtl::TJSONValue* array, const std::string& name);
  rtl::TValue ReadValue(const rtl::TTypeInfo* type, const rtl::TJSONValue* json,
                        const rtl::TValue& current);
  rtl::TValue ReadScalar(const rtl::TTypeInfo* type, const std::string& text);
  bool Tracing() const { return fO && fO->LogInfo(); }
  void Info(const std::string& s);
  void Error(const std::string& name, const std::string& detail);
  tLogTest& wisp() const;
};

class TJsonSerializer : public rtl::TObject {
  RTL_CLASS(TJsonSerializer, rtl::TObject)
  TJsonSerializer(TSerialLevel aSerializeLevel = slPublished, bool aUseEnumNames = true);
  ~TJsonSerializer() override;

  // The serializer does not free options handed to it.
  void SetO(tSerializeroptions* options);
  tSerializeroptions* GetO() const { return fRTTIJson->fO; }

  // Empties the objects already written, then gives the object's JSON with
  // characters below 32 and above 127 escaped (also kept in the options' JS).
  std::string ObjectToJson(rtl::TObject* aObject, bool aIndent = false);
  // The same JSON, compact and without escaping non-ASCII characters.
  std::string ObjectToJsonString(rtl::TObject* aObject, bool aIndent = false);
  rtl::TObject* JsonToObject(rtl::TObject* aObject, const std::string& aJson);

 private:
  rtl::TJSONValuePtr Build(rtl::TObject* aObject);
  std::unique_ptr<TJsonRttiWalker> fRTTIJson;
  std::unique_ptr<tSerializeroptions> fOwnOptions;
};

}  // namespace k
