// The JSON pull reader on any input: every walk ends in an error or a clean
// end, within a bounded number of steps. The reads are picked by a generator
// seeded from the input, so typed reads also meet the wrong tokens. A clean
// document copied through the writer must read back to the same text.
#include <cstdint>
#include <string>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TRandom {
  uint64_t s;
  unsigned Next(unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((s >> 33) % n);
  }
};

// One walk with mixed reads; true when the document ended cleanly.
bool Walk(const std::string& text, uint64_t seed) {
  rtl::TStringStream in(text);
  k::KJSONReader r(&in);
  TRandom rnd{seed};
  const size_t limit = 4 * text.size() + 64;
  for (size_t steps = 0;; ++steps) {
    Check(steps < limit);
    try {
      const k::KJSONToken t = r.Peek();
      Check(r.Depth() >= 0 && r.Depth() < k::kJSONMaxStack);
      if (t == k::jstoEOF) {
        Check(r.Depth() == 0);
        return true;
      }
      switch (rnd.Next(10)) {
        case 0:
          r.SkipValue();
          continue;
        case 1:
          r.ReadInteger();
          continue;
        case 2:
          r.ReadDouble();
          continue;
        case 3:
          r.ReadInt64();
          continue;
        case 4:
          if (t == k::jstoName) Check(r.PeekName() == r.ReadName());
          continue;
        case 5:
          r.HasNext();
          r.IsNull();
          continue;
        default:
          break;
      }
      k::ConsumeToken(r, t);
    } catch (const k::KJSONReader::EInvalidStateException&) {
      // A typed read met another token, which stays pending.
    } catch (const rtl::EConvertError&) {
      // The value stays pending as text.
    } catch (const rtl::Exception&) {
      return false;
    }
  }
}

// Two readers in step, one reading text values with ReadString and the other
// with ReadStringView: the same texts and the same errors.
void ViewsMatch(const std::string& text) {
  rtl::TStringStream ina(text), inb(text);
  k::KJSONReader a(&ina), b(&inb);
  for (size_t steps = 0; steps < 4 * text.size() + 64; ++steps) {
    std::string ea, eb;
    k::KJSONToken ta = k::jstoEOF, tb = k::jstoEOF;
    try {
      ta = a.Peek();
    } catch (const rtl::Exception& e) {
      ea = e.what();
    }
    try {
      tb = b.Peek();
    } catch (const rtl::Exception& e) {
      eb = e.what();
    }
    Check(ea == eb && ta == tb);
    if (!ea.empty() || ta == k::jstoEOF) return;
    if (ta == k::jstoText || ta == k::jstoNumber) {
      std::string sa, sb;
      try {
        sa = a.ReadString();
      } catch (const rtl::Exception& e) {
        ea = e.what();
      }
      try {
        sb = std::string(b.ReadStringView());
      } catch (const rtl::Exception& e) {
        eb = e.what();
      }
      Check(ea == eb && sa == sb);
      if (!ea.empty()) return;
      continue;
    }
    try {
      k::ConsumeToken(a, ta);
      k::ConsumeToken(b, tb);
    } catch (const rtl::Exception&) {
      return;
    }
  }
}

// Every token written again; numbers as the text they were read from.
std::string Copy(const std::string& text) {
  rtl::TStringStream in(text), out;
  {
    k::KJSONReader r(&in);
    k::KJSONWriter w(&out);
    k::CopyTokens(r, w);
    w.Close();
  }
  return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool clean = Walk(text, size);
  clean = Walk(text, size * 31 + 7) && clean;
  ViewsMatch(text);
  // Plain reads only: a clean document copies through the writer.
  std::string once;
  try {
    once = Copy(text);
  } catch (const rtl::Exception&) {
    return 0;  // not a clean document, or a number no double holds
  }
  for (unsigned char c : once) Check(c < 0x80);
  try {
    // Doubles settle after one more pass (15 digits may not name a double).
    const std::string twice = Copy(once);
    Check(Copy(twice) == twice);
  } catch (const rtl::EConvertError&) {
    // 15 digits may round past the largest double.
  } catch (const rtl::Exception&) {
    Check(false);
  }
  return 0;
}
