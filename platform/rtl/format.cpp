/*
 * Expands a format string into text by walking it once from left to right: literal runs are
 * copied, and each '%' directive is parsed into index, alignment, width, precision and type before
 * its argument is converted and padded. TFormatter holds the format, the argument array and a
 * cursor next_ into that array. Run drives the scan and Directive handles one directive. Every
 * argument read goes through Next, which advances the cursor, so a "*" width or precision uses up
 * an argument before the value it applies to. A malformed directive or an unsuitable argument ends
 * the call through FormatError with an EConvertError.
 */
#include "rtl/format.h"

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "rtl/variant.h"

namespace rtl {

namespace {

[[noreturn]] void FormatError(std::string_view format) {
  // The message quotes the whole format string, not just the directive that failed.
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

class TFormatter {
 public:
  TFormatter(std::string_view f, const TVarRec* args, size_t count, const TFormatSettings& fs)
      : f_(f), args_(args), count_(count), fs_(fs) {}

  std::string Run() {
    std::string out;
    size_t i = 0;
    while (i < f_.size()) {
      const size_t pct = f_.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(f_.substr(i));
        break;
      }
      out.append(f_.substr(i, pct - i));
      i = pct + 1;
      // A '%' as the last character has no type letter, so it is rejected; "%%" emits one percent
      // sign without using an argument.
      if (i >= f_.size()) FormatError(f_);
      if (f_[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Directive returns the index just past the type letter, so the scan resumes with the
      // literal text after the directive.
      i = Directive(i, out);
    }
    return out;
  }

 private:
  const TVarRec& Next() {
    // Reading past count_ fails instead of indexing beyond the array. An index directive can set
    // next_ to any value, so this check is what keeps it inside the array.
    if (next_ >= count_) FormatError(f_);
    return args_[next_++];
  }

  // Digits or "*"; -1 when neither is there.
  int Number(size_t& i) {
    // A '*' takes its value from the next argument, which must be an int or an Int64 that fits in
    // int. The value may be negative and is returned unchanged.
    if (i < f_.size() && f_[i] == '*') {
      ++i;
      const TVarRec& a = Next();
      if (a.kind == TVarRec::vtInteger) return a.i32;
      if (a.kind == TVarRec::vtInt64 && a.i64 >= INT32_MIN && a.i64 <= INT32_MAX)
        return static_cast<int>(a.i64);
      FormatError(f_);
    }
    if (i >= f_.size() || f_[i] < '0' || f_[i] > '9') return -1;
    int64_t v = 0;
    while (i < f_.size() && f_[i] >= '0' && f_[i] <= '9') {
      v = v * 10 + (f_[i++] - '0');
      // Literal digits are capped at 1000000, so v cannot overflow and a huge width cannot ask for
      // a huge pad; "%2000000d" raises.
      if (v > 1000000) FormatError(f_);
    }
    return static_cast<int>(v);
  }

  // Splits an integer argument into sign, absolute value and the raw bits used by 'u' and 'x'. The
  // bits keep the argument's width: an int of -1 gives magnitude 1 and bits 0xFFFFFFFF, while an
  // Int64 of -1 sets all 64 bits. The negation is done in uint64_t, so INT64_MIN gives magnitude
  // 2^63 without overflow.
  bool IntegerOf(const TVarRec& a, bool& negative, uint64_t& magnitude, uint64_t& bits) {
    switch (a.kind) {
      case TVarRec::vtInteger:
        negative = a.i32 < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(a.i32))
                             : static_cast<uint64_t>(a.i32);
        bits = static_cast<uint32_t>(a.i32);
        return true;
      case TVarRec::vtInt64:
        negative = a.i64 < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(a.i64) : static_cast<uint64_t>(a.i64);
        bits = static_cast<uint64_t>(a.i64);
        return true;
      case TVarRec::vtUInt64:
        negative = false;
        magnitude = bits = a.u64;
        return true;
      case TVarRec::vtVariant: {
        const Variant& v = *a.v;
        const int vt = VarType(v) & varTypeMask;
        // Variant arrays and unsigned 64-bit variants go through the unsigned conversion, so
        // values above INT64_MAX stay intact. Other variants are read as Int64, and their bits are
        // cut to 32 unless the variant type is Int64.
        if (VarIsArray(v) || vt == varUInt64) {
          uint64_t u;
          if (!TryVarToUInt64(v, u)) return false;
          negative = false;
          magnitude = bits = u;
          return true;
        }
        int64_t s;
        if (!TryVarToInt64(v, s)) return false;
        negative = s < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
        bits = (vt == varInt64) ? static_cast<uint64_t>(s) : static_cast<uint32_t>(s);
        return true;
      }
      default:
        return false;
    }
  }

  // Only float and variant arguments are accepted, so an integer passed to e, f, g, n or m raises.
  bool FloatOf(const TVarRec& a, double& v) {
    if (a.kind == TVarRec::vtFloat) {
      v = a.f;
      return true;
    }
    if (a.kind == TVarRec::vtVariant) return TryVarToDouble(*a.v, v);
    return false;
  }

  // A char is widened to the UTF-8 text of its code point, and a variant goes through VarToStr.
  // Boolean, number and pointer arguments are rejected.
  bool StringOf(const TVarRec& a, std::string& s) {
    switch (a.kind) {
      case TVarRec::vtString:
        s.assign(a.s);
        return true;
      case TVarRec::vtChar:
        s = CodePointToUtf8(a.ch);
        return true;
      case TVarRec::vtVariant:
        s = VarToStr(*a.v);
        return true;
      default:
        return false;
    }
  }

  // Parses one directive starting just after its '%', appends the directive's text to out and
  // returns the index after the type letter.
  size_t Directive(size_t i, std::string& out) {
    // Digits followed by ':' are an argument index.
    size_t j = i;
    while (j < f_.size() && f_[j] >= '0' && f_[j] <= '9') ++j;
    // Only a digit run that ends in ':' is an index. "%1:s" sets next_ to 1, so this directive and
    // the ones after it read from the second argument onward. In "%5d" the digits are left to be
    // read as a width.
    if (j > i && j < f_.size() && f_[j] == ':') {
      const int n = Number(i);
      next_ = static_cast<size_t>(n);
      i = j + 1;
    }
    bool left = false;
    if (i < f_.size() && f_[i] == '-') {
      left = true;
      ++i;
    }
    int width = Number(i);
    // After the optional '-', a second '-' where the width belongs is rejected, as in "%--5d".
    if (width < 0 && i < f_.size() && f_[i] == '-') FormatError(f_);
    int prec = -1;
    if (i < f_.size() && f_[i] == '.') {
      ++i;
      prec = Number(i);
      // A '.' with no digits after it, or a negative "*" value, gives precision 0.
      if (prec < 0) prec = 0;
    }
    if (i >= f_.size()) FormatError(f_);
    // Upper-case type letters are folded to lower case, so "%D" works like "%d".
    const char type = f_[i] >= 'A' && f_[i] <= 'Z' ? static_cast<char>(f_[i] + 32) : f_[i];
    ++i;
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        bool neg;
        uint64_t mag, bits;
        if (!IntegerOf(Next(), neg, mag, bits)) FormatError(f_);
        std::string digits;
        // 'x' and 'u' print the raw bits, so an int of -1 shows its 32-bit pattern: "4294967295"
        // under 'u'. 'd' prints the magnitude and adds the sign after zero-filling, so "%.4d" of
        // -42 gives "-0042".
        if (type == 'x') {
          digits = IntToHex(bits, 0);
          neg = false;
        } else if (type == 'u') {
          digits = UIntToStr(bits);
          neg = false;
        } else {
          digits = UIntToStr(mag);
        }
        if (prec > static_cast<int>(digits.size())) digits.insert(0, prec - digits.size(), '0');
        text = neg ? "-" + digits : digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        double v;
        if (!FloatOf(Next(), v)) FormatError(f_);
        switch (type) {
          case 'e':
            // For 'e' and 'g' the precision is passed as the digit count, at least 1 and 15 by
            // default. 'f' and 'n' default to 2 decimals, and 'm' defaults to the settings'
            // CurrencyDecimals.
            text = FloatToStrF(v, ffExponent, prec < 0 ? 15 : std::max(prec, 1), 3, fs_);
            break;
          case 'f':
            text = FloatToStrF(v, ffFixed, 15, prec < 0 ? 2 : prec, fs_);
            break;
          case 'g':
            text = FloatToStrF(v, ffGeneral, prec < 0 ? 15 : std::max(prec, 1), 0, fs_);
            break;
          case 'n':
            text = FloatToStrF(v, ffNumber, 15, prec < 0 ? 2 : prec, fs_);
            break;
          default:
            text = FloatToStrF(v, ffCurrency, 15, prec < 0 ? fs_.CurrencyDecimals : prec, fs_);
            break;
        }
        break;
      }
      case 'p': {
        const TVarRec& a = Next();
        if (a.kind != TVarRec::vtPointer) FormatError(f_);
        // The pointer is zero-padded to two hex digits per byte, which is 16 digits on a 64-bit
        // target.
        text = IntToHex(reinterpret_cast<uintptr_t>(a.p), static_cast<int>(sizeof(void*) * 2));
        break;
      }
      case 's': {
        if (!StringOf(Next(), text)) FormatError(f_);
        // The precision is a limit counted in UTF-16 code units and is turned into a byte offset
        // before the cut, so "%.3s" of "abcdef" gives "abc".
        if (prec >= 0 && Utf16Length(text) > static_cast<size_t>(prec))
          text.resize(Utf16IndexToByteOffset(text, static_cast<size_t>(prec)));
        break;
      }
      default:
        FormatError(f_);
    }
    // Width pads with spaces, counted in UTF-16 code units, and never truncates. A zero or
    // negative width, which a "*" can supply, adds nothing. For example, "%-5s" of "ab" gives "ab"
    // followed by three spaces.
    if (width > 0) {
      const size_t len = Utf16Length(text);
      if (len < static_cast<size_t>(width)) {
        const std::string pad(static_cast<size_t>(width) - len, ' ');
        text = left ? text + pad : pad + text;
      }
    }
    out += text;
    return i;
  }

  std::string_view f_;
  const TVarRec* args_;
  size_t count_;
  size_t next_ = 0;
  const TFormatSettings& fs_;
};

}  // namespace

std::string Format(std::string_view format, const TVarRec* args, size_t count,
                   const TFormatSettings& fs) {
  // A fresh formatter is built for each call, so the argument cursor always starts at the first
  // argument.
  return TFormatter(format, args, count, fs).Run();
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args,
                   const TFormatSettings& fs) {
  return Format(format, args.begin(), args.size(), fs);
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
  // Uses the process-wide settings returned by FormatSettings().
  return Format(format, args.begin(), args.size(), FormatSettings());
}

}  // namespace rtl
