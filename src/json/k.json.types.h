// Unit k.json.types: the filter mode of the JSON operations, the record kept
// per handled object (tKJItem) and the saver extension point (tkjSaver).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log/liblogtest.fwd.h"
#include "rtl/containers.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"
#include "rtl/typeinfo.h"

namespace k {

// kjDef: the persistence facade's own filter; kjEx: the listed paths are
// skipped; kjInc: only the listed paths, their ancestors and, for entries
// ending in "*", everything under them.
enum tKJMode : uint8_t { kjDef = 0, kjEx = 1, kjInc = 2 };
RTL_ENUM(tKJMode, "k.json.types", kjDef, kjEx, kjInc)

class tKJOps;

class tKJItem : public rtl::TObject {
  RTL_CLASS(tKJItem, rtl::TObject)
  tKJItem();
  ~tKJItem() override;
  tLogTest& wisp() const;

  // The item's own JSON, without its JSON text and log.
  std::string GetMetaJson();
  void SetMetaJson(const std::string& Value);
  // json indented; EInvalidCast when it is not a JSON object.
  std::string GetNiceJson() const;

  std::string Fjson;
  std::string Fname;
  rtl::TObject* FaObject = nullptr;
  bool FIsComp = false;
  std::string Fclassname;
  std::string FownerName;
  std::string FParentName;
  std::unique_ptr<rtl::TStringList> Fproplist;
  std::unique_ptr<rtl::TStringList> FParseLog;
  tKJOps* FKJO = nullptr;
};

// Storing items in files or a database: declared, without behaviour.
class tkjSaver : public rtl::TObject {
  RTL_CLASS(tkjSaver, rtl::TObject)
  tkjSaver();
  ~tkjSaver() override;
  virtual std::string LoadItemFromFile(const std::string& afn, const std::string& aname);
  virtual int32_t LoadMeta(const std::string& afn);
  virtual int32_t SaveAllToFiles();
  virtual int32_t SaveAllToSingleFile(const std::string& afn);
  virtual int32_t SaveItemToFile(tKJItem* item, const std::string& afn, const std::string& aname);
  virtual int32_t SavetoDB(tKJItem* item, const std::string& name);
  rtl::TObjectList<tKJItem>* items() const { return Fitems.get(); }

 private:
  std::unique_ptr<rtl::TObjectList<tKJItem>> Fitems;
};

}  // namespace k
