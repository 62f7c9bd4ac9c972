// Unit libKJson: TJSerial, the family's front door for saving objects to JSON
// files and loading them back through the JSON object serializer, and the
// file functions under it. GSZ is the process-wide instance.
#pragma once

#include <memory>
#include <string>

#include "log/liblogtest.h"
#include "rtl/object.h"
#include "util/libSerializer.h"

namespace k {

// 0 written; -1 failed (logged through the main logger as "Stringtofile").
// The file is replaced whole or not at all.
int StringtoFile(const std::string& astring, const std::string& afilename);
// 0 read; -1 no such file (astring unchanged); 2 reading failed.
// A byte-order mark (UTF-8, UTF-16 LE or BE) decides the decoding; else UTF-8.
int StringFromFile(std::string& astring, const std::string& afilename);

// The text with every run of whitespace outside string literals removed;
// string literals keep every byte.
std::string StripJsonWhitespace(const std::string& text);

class TJSerial : public rtl::TObject {
  RTL_CLASS(TJSerial, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  TSerialLevel soLevel = slPublished;
  tSerializeroptions* so = nullptr;  // used when a call passes no options; not owned

  std::unique_ptr<TJsonSerializer> GetSz(tSerializeroptions* aSerialOptions) const;
  std::unique_ptr<tSerializeroptions> makeso(rtl::TObject* aobject) const;
  // Indented JSON with non-ASCII escaped; empty on any error.
  std::string GetJS(rtl::TObject* aobject, tSerializeroptions* aSerialOptions = nullptr) const;
  // Compact JSON; empty on any error.
  std::string GetJSRaw(rtl::TObject* aobject, tSerializeroptions* aSerialOptions = nullptr) const;
  bool SaveObject(rtl::TObject* aobject, const std::string& fn,
                  tSerializeroptions* aSerialOptions = nullptr) const;
  bool SaveObjectGetJS(rtl::TObject* aobject, const std::string& fn, std::string& aJS,
                       tSerializeroptions* aSerialOptions = nullptr) const;
  // The file's text without whitespace outside string literals; empty when
  // the file does not exist.
  std::string LoadJSFile(const std::string& fn) const;
  std::string Loadobject(rtl::TObject* aobject, const std::string& fn,
                         tSerializeroptions* aSerialOptions = nullptr) const;
  std::string LoadobjectJS(rtl::TObject* aobject, const std::string& J,
                           tSerializeroptions* aSerialOptions = nullptr) const;
  static std::string Clean(const std::string& s);
  // GETs aURL and, on status 200, puts the body in afn (replaced only by a
  // complete transfer); true on 200 with the file saved.
  bool downloadfile(const std::string& aURL, const std::string& afn) const;
};

inline TJSerial* GSZ = nullptr;

void libKJsonInitialization();

}  // namespace k
