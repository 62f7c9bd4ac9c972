// Unit k.ajo: annotated JSON. A member keyed $field-kind annotates its
// sibling field: "dtype" converts the field's value with the converter of
// that name (tAJC, registered in ajcList), "order" moves the field to a
// position, and every annotation is recorded in the document's information
// object (TAJInfo) and removed from the document.
//
//   TAJInfo* info = aJ->joInfo(text);   // owns the parsed document
//   aJ->parse(info->jv(), false);
//   std::string s = info->jvString();
//
// An information object owns its document; aJ's infoList owns the
// information objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log/liblogtest.fwd.h"
#include "rtl/containers.h"
#include "rtl/exceptions.h"
#include "rtl/jsondoc.h"
#include "rtl/object.h"

namespace k {

// Annotation errors: a bad order position, a list that is no list of named
// objects, a document nested too deep, a bad escape.
RTL_DECLARE_EXCEPTION(EAJOError, rtl::Exception)

enum tAJODateFormat : uint8_t { dfShort = 0, dfLong = 1 };
RTL_ENUM(tAJODateFormat, "k.ajo", dfShort, dfLong)

class TAJStringOptions : public rtl::TObject {
  RTL_CLASS(TAJStringOptions, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  bool FEscChars = false;
  bool fRemoveEsc = true;
  bool FRemoveCommas = false;
  bool fRemoveQuotes = false;
  int32_t Findent = 2;
};

class TAJInfo : public rtl::TObject {
  RTL_CLASS(TAJInfo, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  explicit TAJInfo(rtl::TJSONValuePtr ajv = nullptr);
  ~TAJInfo() override;

  rtl::TJSONValue* jv() const { return Fjv.get(); }
  rtl::TDictionary<std::string, std::string>* Props() const { return FProps.get(); }
  bool prepared() const { return fprepared; }
  TAJStringOptions* StringOptions() const { return FStringOptions.get(); }

  void AddProp(const std::string& afield, const std::string& aprop, const std::string& avalue);
  std::string Prop(const std::string& afield, const std::string& aprop) const;
  void dtype(const std::string& afield, const std::string& avalue);
  void Order(const std::string& afield, int32_t avalue);
  void hl(const std::string& afield, int32_t alevel);
  void hl1(const std::string& afield) { hl(afield, 1); }
  void hl2(const std::string& afield) { hl(afield, 2); }
  void hl3(const std::string& afield) { hl(afield, 3); }
  void hltop(const std::string& afield, int32_t apos);
  bool isHL(const std::string& afield) const;
  int32_t getHL(const std::string& afield) const;

  // Writes every recorded annotation back into the document.
  void prepare();
  void DoObject(rtl::TJSONObject* jo);
  void DoArray(rtl::TJSONArray* ja);

  // The document indented by StringOptions.indent, escapes undone when
  // StringOptions.RemoveEsc; empty (and logged) on failure.
  std::string jvString();
  // Raises EAJOError "Invalid escape at position %d" (1-based, in characters).
  static std::string JSONUnescape(std::string_view AValue, std::string_view ALineBreak);

 private:
  void DoObjectAt(rtl::TJSONObject* jo, int depth);
  void DoArrayAt(rtl::TJSONArray* ja, int depth);

  rtl::TJSONValuePtr Fjv;
  std::unique_ptr<rtl::TDictionary<std::string, std::string>> FProps;
  bool fprepared = false;
  std::unique_ptr<TAJStringOptions> FStringOptions;
};

// A converter: registered in ajcList under its name by setName. A converter
// destroyed while registered leaves the registry.
class tAJC : public rtl::TObject {
  RTL_CLASS(tAJC, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  tAJC() { init(); }
  ~tAJC() override;
  virtual void init() {}
  // The converted value; none leaves the member as it was.
  virtual rtl::TJSONValuePtr Convert(const rtl::TJSONValue* value) {
    (void)value;
    return nullptr;
  }
  const std::string& name() const { return Fname; }
  void setName(const std::string& Value);

 private:
  std::string Fname;
};

// Built-in converters: "upper" gives a scalar's text in capitals, "number"
// gives a string holding a JSON number as that number (other values stay).
class tAJCUpper : public tAJC {
  RTL_CLASS(tAJCUpper, tAJC)
  tAJCUpper() { setName("upper"); }
  rtl::TJSONValuePtr Convert(const rtl::TJSONValue* value) override;
};
class tAJCNumber : public tAJC {
  RTL_CLASS(tAJCNumber, tAJC)
  tAJCNumber() { setName("number"); }
  rtl::TJSONValuePtr Convert(const rtl::TJSONValue* value) override;
};

using TAJInfoList = rtl::TObjectDictionary<rtl::TJSONValue*, TAJInfo>;

class tAJO : public rtl::TObject {
  RTL_CLASS(tAJO, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  // Nesting deeper than this is refused by parse and prepare.
  static constexpr int kMaxDepth = rtl::TJSONValue::kMaxDepth + 8;

  tAJO();
  ~tAJO() override;

  bool FAutoDates = false;
  tAJODateFormat FfmtDates = dfShort;
  bool FtimeAgoDates = false;
  TAJInfoList* infoList() const { return FinfoList.get(); }

  // Processes the annotations of a document in place. A document that holds
  // annotations must be registered (joInfo) so they can be recorded.
  void parse(rtl::TJSONValue* jv, bool noinfo);
  // Hands the document over to a new information object, then parses it.
  TAJInfo* parse(rtl::TJSONValuePtr jv, bool noinfo);
  void parseObject(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, bool noinfo, int depth = 1);
  void parseArray(rtl::TJSONValue* Origjv, rtl::TJSONArray* aja, bool noinfo, int depth = 1);
  void ProcessAJC(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, rtl::TJSONPair* apair);
  void ProcessOrder(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, rtl::TJSONPair* apair);

  static std::string isProp(std::string_view s);
  static std::string propField(std::string_view s);

  // The information object registered for jv (nullptr: the one for no
  // value, created on demand). Raises EAJOError for a document that was never
  // handed over: an information object owns its document.
  TAJInfo* joInfo(rtl::TJSONValue* jv);
  // Registers the document with a new information object that owns it.
  TAJInfo* joInfo(rtl::TJSONValuePtr jv);
  // Parses the text; text that is not JSON gives the information object of
  // no value. nullptr (logged as "joinfo") on error.
  TAJInfo* joInfo(const std::string& aJson);
  TAJInfo* GetInfo(bool) { return nullptr; }

  static tAJC* GetAJC(const std::string& s);

  // An array of objects as one object keyed by each element's member
  // namefield (removed from the element); each key gets hl 1 and order 0.
  TAJInfo* ArraytoList(const std::string& j, const std::string& namefield);

 private:
  bool IsRegistered(const rtl::TJSONValue* jv) const;
  std::unique_ptr<TAJInfoList> FinfoList;
};

inline tAJO* aJ = nullptr;
inline rtl::TDictionary<std::string, tAJC*>* ajcList = nullptr;

void kajoInitialization();

}  // namespace k
