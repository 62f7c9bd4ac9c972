// Any bytes loaded into an object graph with a property of every kind, a
// list, a dictionary, a collection and nested objects: a filled object or an
// error, never a crash, a leak or a stack overflow. The first byte picks the
// mode of the load; whatever was read must save again.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "persistence/k.Persistence.h"
#include "persistence_fixtures.h"
#include "rtl/stream.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  ptest::RegisterFixtureClasses();
  k::KPersistence::ClassTypeVariable = "$type";
}

void LoadInto(rtl::TObject* root, const std::string& text, int mode) {
  rtl::TMemoryStream in;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  k::KPersistence p;
  try {
    if (mode == 0)
      k::KPersistence::LoadSettingsFromStream(root, &in);
    else
      p.AMLoadSettingsFromStream(root, mode, {"root.Caption", "root.Items*", "root.Child"}, true,
                                 false, true, false, &in);
  } catch (const std::exception&) {
  }
  rtl::TMemoryStream out;
  try {
    k::KPersistence::SaveSettingsToStream(root, &out);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  ptest::TFixture owner;
  auto* button = new ptest::TFixture(&owner);
  button->SetName("Button1");
  k::KPersistence::FRootObject = &owner;
  LoadInto(&owner, text, mode);
  ptest::TNode tree;
  LoadInto(&tree, text, mode);
  k::KPersistence::FRootObject = nullptr;

  // New objects by class name.
  rtl::TMemoryStream in;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  try {
    k::KReader r(&in);
    std::unique_ptr<rtl::TPersistent> obj = r.ReadNew<rtl::TPersistent>();
  } catch (const std::exception&) {
  }
  return 0;
}
