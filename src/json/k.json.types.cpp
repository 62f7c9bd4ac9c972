/*
 * Implements the per-object record and the saver hook. A record publishes its fields as
 * properties, so the persistence facade can write the record's own description (its meta JSON) to
 * text and load it back. GetNiceJson re-indents the stored JSON text. The saver owns a list of
 * records, and each of its six operations returns an empty string or zero.
 */
#include "json/k.json.types.h"

#include "json/k.json.h"
#include "log/liblogtest.logger.h"
#include "persistence/k.Persistence.h"
#include "rtl/jsondoc.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"

namespace k {

using namespace rtl;

RTL_REGISTER(tKJItem, "k.json.types") {
  b.property("json", &tKJItem::Fjson)
      .property(
          "ParseLog", [](tKJItem& o) { return o.FParseLog.get(); },
          [](tKJItem& o, TStringList* v) {
            // The log is created on first assignment and the given list is copied into it; copying
            // is skipped when the value is the owned list, which is what the getter hands out.
            if (!o.FParseLog) o.FParseLog = std::make_unique<TStringList>();
            if (v != o.FParseLog.get()) o.FParseLog->Assign(v);
          })
      .property("classname", &tKJItem::Fclassname)
      .property("name", &tKJItem::Fname)
      .property("ownerName", &tKJItem::FownerName)
      .property("ParentName", &tKJItem::FParentName)
      .property("IsComp", &tKJItem::FIsComp);
}

RTL_REGISTER(tkjSaver, "k.json.types") { b.readonly("items", &tkjSaver::items); }

tKJItem::tKJItem() = default;
tKJItem::~tKJItem() = default;

tLogTest& tKJItem::wisp() const { return ClassLogger(this); }

std::string tKJItem::GetMetaJson() {
  TStringStream stream;
  KPersistence p;
  // The item's own paths, so that the exclusion list matches them.
  const KExcludePropertyListArray without = {tKJOps::checkProp("json"),
                                             tKJOps::checkProp("parselog")};
  // In mode kjEx every published property is written except the two listed ones, so the text and
  // the log stay out of the meta JSON.
  p.AMSaveSettingsToStream(this, kjEx, without, false, false, false, true, &stream);
  return stream.DataString();
}

void tKJItem::SetMetaJson(const std::string& Value) {
  TStringStream stream(Value);
  KPersistence::LoadSettingsFromStream(this, &stream);
}

std::string tKJItem::GetNiceJson() const {
  TJSONValuePtr v = TJSONValue::ParseJSONValue(Fjson);
  // Text that fails to parse and valid JSON that is not an object, such as an array, both raise
  // EInvalidCast.
  if (!v || !v->IsObject()) throw EInvalidCast(SInvalidCast);
  return v->Format();
}

tkjSaver::tkjSaver() : Fitems(std::make_unique<TObjectList<tKJItem>>()) {}
tkjSaver::~tkjSaver() = default;

std::string tkjSaver::LoadItemFromFile(const std::string&, const std::string&) { return {}; }
int32_t tkjSaver::LoadMeta(const std::string&) { return 0; }
int32_t tkjSaver::SaveAllToFiles() { return 0; }
int32_t tkjSaver::SaveAllToSingleFile(const std::string&) { return 0; }
int32_t tkjSaver::SaveItemToFile(tKJItem*, const std::string&, const std::string&) { return 0; }
int32_t tkjSaver::SavetoDB(tKJItem*, const std::string&) { return 0; }

}  // namespace k
