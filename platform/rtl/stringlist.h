// String lists: TStrings (the abstract list with comma text, delimited text,
// name=value pairs and text with line breaks) and TStringList (objects per
// entry, sorting, duplicates, case rules, change events).
//
// Comparisons: without CaseSensitive (the default) strings are compared by
// CompareText, which ignores the case of ASCII letters only; with it, by
// CompareStr. Both order other characters by their UTF-16 code units.
//
// Delimited text. Joining: an entry that contains a character of code 1 to 32,
// the quote char or the delimiter is quoted, inner quote chars doubled; with
// StrictDelimiter only the quote char and the delimiter cause quoting. A list
// of exactly one empty entry gives two quote chars, an empty list "".
// Splitting: entries are separated by the delimiter; an entry that starts with
// the quote char runs to the closing quote (doubled quotes are one quote; an
// unclosed quote runs to the end of the text). Without StrictDelimiter,
// characters of code 1 to 32 outside quotes also separate entries and are
// dropped around them.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/typeinfo.h"

namespace rtl {

class TStream;

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };
RTL_ENUM(TDuplicates, "System.Types", dupIgnore, dupAccept, dupError)

inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";

class TStrings : public TPersistent {
  RTL_CLASS(TStrings, TPersistent)
  TStrings() = default;
  ~TStrings() override = default;

  // --- primitives of a descendant ---
  virtual int Count() const = 0;
  // EStringListError "List index out of bounds (%d)" for a bad index.
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S);
  virtual TObject* GetObject(int Index) const;
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  // Negative when S1 sorts before S2 under the list's case rule.
  virtual int CompareStrings(std::string_view S1, std::string_view S2) const;

  // --- entries ---
  std::string Strings(int Index) const { return Get(Index); }
  std::string operator[](int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }
  // The index of the new entry.
  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  void Append(const std::string& S) { Add(S); }
  int AddPair(const std::string& Name, const std::string& Value);
  int AddPair(const std::string& Name, const std::string& Value, TObject* AObject);
  void AddStrings(const TStrings* Strings);
  void AddStrings(const std::vector<std::string>& Strings);
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);
  // First entry equal under CompareStrings; -1 when there is none.
  virtual int IndexOf(const std::string& S) const;
  int IndexOfObject(const TObject* AObject) const;
  bool Contains(const std::string& S) const { return IndexOf(S) >= 0; }
  // Same strings in the same order, compared exactly.
  bool Equals(const TStrings* Strings) const;
  std::vector<std::string> ToStringArray() const;
  std::vector<TObject*> ToObjectArray() const;

  // --- name=value pairs ---
  // The part before the first separator; empty when there is none.
  std::string Names(int Index) const;
  // The part after the first separator; empty when there is none.
  std::string ValueFromIndex(int Index) const;
  // An empty value deletes the entry.
  void SetValueFromIndex(int Index, const std::string& Value);
  // The first entry whose name equals Name under CompareStrings; -1 if none.
  int IndexOfName(const std::string& Name) const;
  std::string Values(const std::string& Name) const;
  // Replaces the value of the first entry named Name or adds Name=Value; an
  // empty value deletes that entry.
  virtual void SetValues(const std::string& Name, const std::string& Value);

  // --- texts ---
  // Each entry followed by LineBreak (the last one too, unless
  // TrailingLineBreak is off).
  std::string Text() const;
  // Splits at CR LF, LF and CR when LineBreak is one of them, else at
  // LineBreak exactly; a break at the very end starts no further entry.
  void SetText(const std::string& Value);
  std::string DelimitedText() const;
  void SetDelimitedText(const std::string& Value);
  // DelimitedText with ',', '"' and without StrictDelimiter, whatever the
  // list's own settings are.
  std::string CommaText() const;
  void SetCommaText(const std::string& Value);

  char Delimiter() const { return fDelimiter; }
  void SetDelimiter(char c) { fDelimiter = c; }
  char QuoteChar() const { return fQuoteChar; }
  void SetQuoteChar(char c) { fQuoteChar = c; }
  bool StrictDelimiter() const { return fStrictDelimiter; }
  void SetStrictDelimiter(bool b) { fStrictDelimiter = b; }
  char NameValueSeparator() const { return fNameValueSeparator; }
  void SetNameValueSeparator(char c) { fNameValueSeparator = c; }
  const std::string& LineBreak() const { return fLineBreak; }
  void SetLineBreak(const std::string& s) { fLineBreak = s; }
  bool TrailingLineBreak() const { return fTrailingLineBreak; }
  void SetTrailingLineBreak(bool b) { fTrailingLineBreak = b; }

  // --- files and streams ---
  // Text decoded by its byte-order mark (UTF-8, UTF-16 LE/BE; else UTF-8).
  void LoadFromFile(const std::string& FileName);
  // From the stream's position to its end.
  void LoadFromStream(TStream* Stream);
  // Text as UTF-8 without a byte-order mark.
  void SaveToFile(const std::string& FileName) const;
  void SaveToStream(TStream* Stream) const;

  // --- updates ---
  // Nested pairs; the outermost pair brackets one change for the events.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return fUpdateCount; }

  // Strings and objects (and the text options) of another TStrings. The
  // objects are shared, so at most one of the lists should own them.
  void Assign(TPersistent* Source) override;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator() = default;
    const_iterator(const TStrings* l, int i) : fList(l), fIndex(i) {}
    std::string operator*() const { return fList->Get(fIndex); }
    std::string operator[](difference_type n) const {
      return fList->Get(fIndex + static_cast<int>(n));
    }
    const_iterator& operator++() {
      ++fIndex;
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++fIndex;
      return t;
    }
    const_iterator& operator--() {
      --fIndex;
      return *this;
    }
    const_iterator operator--(int) {
      auto t = *this;
      --fIndex;
      return t;
    }
    const_iterator& operator+=(difference_type n) {
      fIndex += static_cast<int>(n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      fIndex -= static_cast<int>(n);
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.fIndex - b.fIndex;
    }
    bool operator==(const const_iterator& o) const { return fIndex == o.fIndex; }
    auto operator<=>(const const_iterator& o) const { return fIndex <=> o.fIndex; }

   private:
    const TStrings* fList = nullptr;
    int fIndex = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Count()); }

 protected:
  // Called when the outermost update starts (true) and ends (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  [[noreturn]] static void Error(const char* Msg, int Data);
  void CheckIndex(int Index, int Count) const;

 private:
  void AssignTexts(const TStrings& Source);
  std::string DelimitedTextWith(char delimiter, char quote, bool strict) const;
  void SetDelimitedTextWith(const std::string& value, char delimiter, char quote, bool strict);

  char fDelimiter = ',';
  char fQuoteChar = '"';
  char fNameValueSeparator = '=';
  bool fStrictDelimiter = false;
  bool fTrailingLineBreak = true;
  std::string fLineBreak = "\n";
  int fUpdateCount = 0;
};

class TStringList;
// Compares the entries at Index1 and Index2: negative, zero or positive.
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

class TStringList : public TStrings {
  RTL_CLASS(TStringList, TStrings)
  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : fOwnsObjects(OwnsObjects) {}
  TStringList(TDuplicates Duplicates, bool Sorted, bool CaseSensitive)
      : fDuplicates(Duplicates), fSorted(Sorted), fCaseSensitive(CaseSensitive) {}
  // Frees the objects it owns; no events fire.
  ~TStringList() override;

  int Count() const override { return static_cast<int>(fItems.size()); }
  std::string Get(int Index) const override;
  // Sorted lists raise EStringListError "Operation not allowed on sorted list".
  void Put(int Index, const std::string& S) override;
  TObject* GetObject(int Index) const override;
  // An owned object that is replaced by another is freed.
  void PutObject(int Index, TObject* AObject) override;
  // Sorted lists raise EStringListError "Operation not allowed on sorted list".
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  int CompareStrings(std::string_view S1, std::string_view S2) const override;

  // Unsorted: appended. Sorted: inserted after any equal entries; an equal
  // entry present gives its index under dupIgnore (nothing added) and
  // EStringListError "String list does not allow duplicates" under dupError.
  // Duplicates applies to sorted lists only.
  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* AObject) override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;
  int IndexOf(const std::string& S) const override;
  void SetValues(const std::string& Name, const std::string& Value) override;

  // Binary search of a sorted list: true when an equal entry exists; Index is
  // the first equal entry or the insertion point.
  bool Find(const std::string& S, int& Index) const;
  // Stable sort under CompareStrings; a sorted list is left as it is.
  virtual void Sort();
  // Stable sort of an unsorted list by Compare.
  virtual void CustomSort(const TStringListSortCompare& Compare);

  const std::string& operator[](int Index) const;

  bool Sorted() const { return fSorted; }
  // Switching on sorts the list.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return fDuplicates; }
  void SetDuplicates(TDuplicates Value) { fDuplicates = Value; }
  bool CaseSensitive() const { return fCaseSensitive; }
  // A sorted list is re-sorted under the new rule.
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return fOwnsObjects; }
  void SetOwnsObjects(bool Value) { fOwnsObjects = Value; }
  int Capacity() const { return static_cast<int>(fItems.capacity()); }
  void SetCapacity(int Value);

  // Copies Sorted, Duplicates and CaseSensitive too when Source is a TStringList.
  void Assign(TPersistent* Source) override;

  // Fire outside BeginUpdate/EndUpdate, around every change.
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  struct TItem {
    std::string FString;
    TObject* FObject = nullptr;
  };
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    explicit const_iterator(std::vector<TItem>::const_iterator it) : fIt(it) {}
    const std::string& operator*() const { return fIt->FString; }
    const std::string* operator->() const { return &fIt->FString; }
    const std::string& operator[](difference_type n) const { return fIt[n].FString; }
    const_iterator& operator++() {
      ++fIt;
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++fIt;
      return t;
    }
    const_iterator& operator--() {
      --fIt;
      return *this;
    }
    const_iterator operator--(int) {
      auto t = *this;
      --fIt;
      return t;
    }
    const_iterator& operator+=(difference_type n) {
      fIt += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      fIt -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.fIt - b.fIt;
    }
    bool operator==(const const_iterator& o) const { return fIt == o.fIt; }
    auto operator<=>(const const_iterator& o) const { return fIt <=> o.fIt; }

   private:
    std::vector<TItem>::const_iterator fIt;
  };
  const_iterator begin() const { return const_iterator(fItems.begin()); }
  const_iterator end() const { return const_iterator(fItems.end()); }

 protected:
  void SetUpdateState(bool Updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  void InsertItem(int Index, const std::string& S, TObject* AObject);
  // Index of the entry after the last one equal to S (sorted lists).
  int UpperBound(const std::string& S) const;
  void SortItems(const std::function<bool(const TItem&, const TItem&)>& less);

  std::vector<TItem> fItems;
  TDuplicates fDuplicates = dupIgnore;
  bool fSorted = false;
  bool fCaseSensitive = false;
  bool fOwnsObjects = false;
};

}  // namespace rtl
