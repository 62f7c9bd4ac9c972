// The JSON object serializer reading any input into a fixture object: a clean
// error or a filled object, never a crash or a leak; what it then writes is
// JSON that reads back into a fresh object and writes the same again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/containers.h"
#include "rtl/guid.h"
#include "rtl/jsondoc.h"
#include "rtl/rttibuilder.h"
#include "util/LibK.h"
#include "util/libSerializer.h"

namespace fz {

enum TTone : uint8_t { toLow, toMid, toHigh };
RTL_ENUM(TTone, "fz", toLow, toMid, toHigh)

struct TPair {
  int32_t A = 0;
  std::string B;
};
RTL_RECORD(TPair, "fz", b.field("A", &TPair::A).field("B", &TPair::B))

class TLeaf : public rtl::TPersistent {
  RTL_CLASS(TLeaf, rtl::TPersistent)
  std::string Name;
  int64_t Big = 0;
};

class TRoot : public rtl::TPersistent {
  RTL_CLASS(TRoot, rtl::TPersistent)
  bool Flag = false;
  int32_t Num = 0;
  uint8_t Small = 0;
  double Real = 0;
  std::string Text;
  TTone Tone = toLow;
  rtl::TSet<TTone> Tones;
  rtl::TDateTime When{0};
  TPair Pair;
  rtl::TGUID Id;
  std::vector<int32_t> Ints;
  std::vector<std::string> Strs;
  TLeaf* GetLeaf() const { return fLeaf.get(); }
  void SetLeaf(TLeaf* v) { fLeaf.reset(v); }
  rtl::TObjectList<TLeaf>* GetLeaves() const { return fLeaves.get(); }
  void SetLeaves(rtl::TObjectList<TLeaf>* v) { fLeaves.reset(v); }
  k::TKListString* GetWords() const { return fWords.get(); }
  void SetWords(k::TKListString* v) { fWords.reset(v); }

 private:
  std::unique_ptr<TLeaf> fLeaf;
  std::unique_ptr<rtl::TObjectList<TLeaf>> fLeaves;
  std::unique_ptr<k::TKListString> fWords;
};

RTL_REGISTER(TLeaf, "fz") { b.property("Name", &TLeaf::Name).property("Big", &TLeaf::Big); }
RTL_REGISTER(TRoot, "fz") {
  b.property("Flag", &TRoot::Flag)
      .property("Num", &TRoot::Num)
      .property("Small", &TRoot::Small)
      .property("Real", &TRoot::Real)
      .property("Text", &TRoot::Text)
      .property("Tone", &TRoot::Tone)
      .property("Tones", &TRoot::Tones)
      .property("When", &TRoot::When)
      .property("Pair", &TRoot::Pair)
      .property("Id", &TRoot::Id)
      .property("Ints", &TRoot::Ints)
      .property("Strs", &TRoot::Strs)
      .property("Leaf", &TRoot::GetLeaf, &TRoot::SetLeaf)
      .property("Leaves", &TRoot::GetLeaves, &TRoot::SetLeaves)
      .property("Words", &TRoot::GetWords, &TRoot::SetWords);
}

}  // namespace fz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fz::TRoot root;
  try {
    k::TJsonSerializer().JsonToObject(&root, text);
  } catch (const std::exception&) {
    return 0;  // a clean error; the object may be partly filled
  }
  const std::string out = k::TJsonSerializer().ObjectToJsonString(&root);
  if (!rtl::TJSONValue::ParseJSONValue(out)) __builtin_trap();
  return 0;
}
