// The exception family of the platform. Every error the library raises derives
// from rtl::Exception, which derives from std::exception and carries a message.
#pragma once

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : fMessage(std::move(message)) {}
  const char* what() const noexcept override { return fMessage.c_str(); }
  const std::string& Message() const noexcept { return fMessage; }
  void SetMessage(std::string m) { fMessage = std::move(m); }
  // Class name of the exception as the platform names it ("EConvertError").
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string fMessage;
};

// Declares an exception class; Base may be qualified (rtl::Exception).
#define RTL_DECLARE_EXCEPTION(Name, Base)                             \
  class Name : public Base {                                          \
   public:                                                            \
    explicit Name(std::string message) : Base(std::move(message)) {}  \
    const char* ClassName() const noexcept override { return #Name; } \
  };

RTL_DECLARE_EXCEPTION(EConvertError, Exception)
RTL_DECLARE_EXCEPTION(EListError, Exception)
RTL_DECLARE_EXCEPTION(EStringListError, EListError)
RTL_DECLARE_EXCEPTION(ERangeError, Exception)
RTL_DECLARE_EXCEPTION(EIntOverflow, Exception)
RTL_DECLARE_EXCEPTION(EInvalidCast, Exception)
RTL_DECLARE_EXCEPTION(EArgumentException, Exception)
RTL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
RTL_DECLARE_EXCEPTION(EInvalidOperation, Exception)
RTL_DECLARE_EXCEPTION(EInvalidPointer, Exception)
RTL_DECLARE_EXCEPTION(EPropertyError, Exception)
RTL_DECLARE_EXCEPTION(EClassNotFound, Exception)
RTL_DECLARE_EXCEPTION(EInOutError, Exception)
RTL_DECLARE_EXCEPTION(EFileNotFoundException, EInOutError)
RTL_DECLARE_EXCEPTION(EFOpenError, EInOutError)
RTL_DECLARE_EXCEPTION(EFCreateError, EInOutError)
RTL_DECLARE_EXCEPTION(EReadError, EInOutError)
RTL_DECLARE_EXCEPTION(EWriteError, EInOutError)
RTL_DECLARE_EXCEPTION(EStreamError, Exception)
RTL_DECLARE_EXCEPTION(EThread, Exception)
RTL_DECLARE_EXCEPTION(EVariantError, Exception)
RTL_DECLARE_EXCEPTION(EAbort, Exception)
RTL_DECLARE_EXCEPTION(ENotSupportedException, Exception)

// Messages of the platform that several layers raise.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SDuplicateItem = "Duplicates not allowed";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SRangeError = "Range check error";
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SInvalidCast = "Invalid class typecast";

// Message of any exception caught as std::exception (or "unknown error").
std::string ExceptionMessage(const std::exception_ptr& e);

}  // namespace rtl
