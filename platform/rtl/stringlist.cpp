/*
 * Implements the string lists. TStrings builds list editing, name=value lookup, line and delimited
 * text, and file and stream loading on a few virtual primitives such as Get, Count, Insert,
 * Delete, GetObject and PutObject. TStringList supplies these over a vector of string and object
 * items, kept in order while Sorted is set. Changes are bracketed by BeginUpdate and EndUpdate,
 * which nest through a counter. TStringList fires OnChanging before and OnChange after a change
 * only while no update is open, so a bracketed batch gives one pair of events. An owning list
 * deletes the objects it drops.
 */
#include "rtl/stringlist.h"

#include <algorithm>
#include <numeric>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"
#include "rtl/rttibuilder.h"

namespace rtl {

namespace {
// Brackets changes with BeginUpdate/EndUpdate, also when one raises.
class TUpdateGuard {
 public:
  // Opening in the constructor and closing in the destructor keeps the update counter balanced
  // even when a change in between throws.
  explicit TUpdateGuard(TStrings* s) : fStrings(s) { fStrings->BeginUpdate(); }
  ~TUpdateGuard() { fStrings->EndUpdate(); }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

 private:
  TStrings* fStrings;
};

// Control characters and space count as blanks; the NUL character does not.
inline bool IsBlank(char c) { return c >= 1 && c <= ' '; }
}  // namespace

// ---------------------------------------------------------------------------
// TStrings

RTL_REGISTER(TStrings, "System.Classes") {
  b.readonly("Count", &TStrings::Count)
      .as_public()
      .property("Text", &TStrings::Text, &TStrings::SetText)
      .as_public()
      .property("CommaText", &TStrings::CommaText, &TStrings::SetCommaText)
      .as_public()
      .property("DelimitedText", &TStrings::DelimitedText, &TStrings::SetDelimitedText)
      .as_public()
      .property(
          "Delimiter",
          [](TStrings& s) {
            // Characters are exposed as char16_t through unsigned char, so bytes above 127 are not
            // sign-extended. The setter keeps only the low byte.
            return static_cast<char16_t>(static_cast<unsigned char>(s.Delimiter()));
          },
          [](TStrings& s, char16_t c) { s.SetDelimiter(static_cast<char>(c)); })
      .as_public()
      .property(
          "QuoteChar",
          [](TStrings& s) {
            return static_cast<char16_t>(static_cast<unsigned char>(s.QuoteChar()));
          },
          [](TStrings& s, char16_t c) { s.SetQuoteChar(static_cast<char>(c)); })
      .as_public()
      .property(
          "NameValueSeparator",
          [](TStrings& s) {
            return static_cast<char16_t>(static_cast<unsigned char>(s.NameValueSeparator()));
          },
          [](TStrings& s, char16_t c) { s.SetNameValueSeparator(static_cast<char>(c)); })
      .as_public()
      .property("StrictDelimiter", &TStrings::StrictDelimiter, &TStrings::SetStrictDelimiter)
      .as_public()
      .property("LineBreak", &TStrings::LineBreak, &TStrings::SetLineBreak)
      .as_public()
      .property("TrailingLineBreak", &TStrings::TrailingLineBreak, &TStrings::SetTrailingLineBreak)
      .as_public();
}

// Replaces the first %d in Msg with Data and always throws EStringListError.
void TStrings::Error(const char* Msg, int Data) {
  std::string m(Msg);
  size_t p = m.find("%d");
  if (p != std::string::npos) m.replace(p, 2, std::to_string(Data));
  throw EStringListError(m);
}

void TStrings::CheckIndex(int Index, int Count) const {
  if (Index < 0 || Index >= Count) Error(SListIndexError, Index);
}

// This generic replacement deletes and reinserts the line, carrying its object over, all inside
// one update.
void TStrings::Put(int Index, const std::string& S) {
  TUpdateGuard g(this);
  TObject* obj = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

TObject* TStrings::GetObject(int Index) const {
  CheckIndex(Index, Count());
  // Lists without objects keep none, so after the index check each entry reads as null.
  return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  TUpdateGuard g(this);
  // Insert and PutObject run inside one update, so observers see a single change.
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TStrings::CompareStrings(std::string_view S1, std::string_view S2) const {
  // Base lists compare case-insensitively; TStringList chooses by its CaseSensitive setting.
  return CompareText(S1, S2);
}

int TStrings::Add(const std::string& S) {
  // Appends at the end and returns that index. TStringList overrides this to insert in order when
  // sorted.
  int i = Count();
  Insert(i, S);
  return i;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  TUpdateGuard g(this);
  int i = Add(S);
  PutObject(i, AObject);
  return i;
}

int TStrings::AddPair(const std::string& Name, const std::string& Value) {
  // The pair is joined with the current separator, so Name a, Value 1 and '=' give a=1.
  return Add(Name + fNameValueSeparator + Value);
}

int TStrings::AddPair(const std::string& Name, const std::string& Value, TObject* AObject) {
  return AddObject(Name + fNameValueSeparator + Value, AObject);
}

void TStrings::AddStrings(const TStrings* Strings) {
  if (!Strings) return;
  TUpdateGuard g(this);
  // A snapshot, so that adding a list to itself doubles it once.
  std::vector<std::string> s = Strings->ToStringArray();
  std::vector<TObject*> o = Strings->ToObjectArray();
  for (size_t i = 0; i < s.size(); ++i) AddObject(s[i], o[i]);
}

void TStrings::AddStrings(const std::vector<std::string>& Strings) {
  TUpdateGuard g(this);
  for (const std::string& s : Strings) Add(s);
}

void TStrings::Exchange(int Index1, int Index2) {
  TUpdateGuard g(this);
  // Both strings and objects are read before anything is written, so the writes do not read back
  // each other's results.
  std::string s1 = Get(Index1), s2 = Get(Index2);
  TObject* o1 = GetObject(Index1);
  TObject* o2 = GetObject(Index2);
  Put(Index1, s2);
  PutObject(Index1, o2);
  Put(Index2, s1);
  PutObject(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  int n = Count();
  CheckIndex(CurIndex, n);
  CheckIndex(NewIndex, n);
  TUpdateGuard g(this);
  std::string s = Get(CurIndex);
  TObject* o = GetObject(CurIndex);
  // The object is detached before Delete, so a list that owns its objects does not free the one
  // being moved.
  PutObject(CurIndex, nullptr);
  Delete(CurIndex);
  InsertObject(NewIndex, s, o);
}

int TStrings::IndexOf(const std::string& S) const {
  int n = Count();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  int n = Count();
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

bool TStrings::Equals(const TStrings* Strings) const {
  if (!Strings) return false;
  int n = Count();
  if (n != Strings->Count()) return false;
  // Unlike IndexOf, lines are compared byte for byte, whatever the list's comparison.
  for (int i = 0; i < n; ++i)
    if (Get(i) != Strings->Get(i)) return false;
  return true;
}

std::vector<std::string> TStrings::ToStringArray() const {
  std::vector<std::string> r;
  int n = Count();
  r.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r.push_back(Get(i));
  return r;
}

std::vector<TObject*> TStrings::ToObjectArray() const {
  std::vector<TObject*> r;
  int n = Count();
  r.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r.push_back(GetObject(i));
  return r;
}

// --- name=value pairs ---

std::string TStrings::Names(int Index) const {
  // Only the first separator splits. With '=', a=b=c has the name a; a line without a separator
  // has an empty name.
  std::string s = Get(Index);
  size_t p = s.find(fNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int Index) const {
  // A negative index gives an empty value. Otherwise the value is the text after the first
  // separator, so a=b=c yields b=c.
  if (Index < 0) return {};
  std::string s = Get(Index);
  size_t p = s.find(fNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const std::string& Value) {
  // An empty value removes the whole line rather than leaving a bare name and separator.
  if (Value.empty()) {
    Delete(Index);
    return;
  }
  std::string s = Get(Index);
  size_t p = s.find(fNameValueSeparator);
  // A line without a separator gets an empty name, so it becomes the separator followed by Value.
  std::string name = p == std::string::npos ? std::string() : s.substr(0, p);
  Put(Index, name + fNameValueSeparator + Value);
}

int TStrings::IndexOfName(const std::string& Name) const {
  int n = Count();
  for (int i = 0; i < n; ++i) {
    std::string s = Get(i);
    size_t p = s.find(fNameValueSeparator);
    // Only the part before the first separator is compared, using CompareStrings; lines without a
    // separator never match.
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), Name) == 0)
      return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& Name) const {
  int i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : std::string();
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  // An empty value deletes an existing entry, a new name appends name=value, and an existing name
  // is replaced in place.
  if (Value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(Name + fNameValueSeparator + Value);
  } else {
    Put(i, Name + fNameValueSeparator + Value);
  }
}

// --- texts ---

std::string TStrings::Text() const {
  std::string r;
  int n = Count();
  for (int i = 0; i < n; ++i) {
    // With TrailingLineBreak each line ends with LineBreak; otherwise breaks go only between
    // lines. For example, a and b with \n give a\nb\n or a\nb. An empty list gives an empty
    // string.
    if (i > 0 && !fTrailingLineBreak) r += fLineBreak;
    r += Get(i);
    if (fTrailingLineBreak) r += fLineBreak;
  }
  return r;
}

void TStrings::SetText(const std::string& Value) {
  TUpdateGuard g(this);
  Clear();
  const size_t n = Value.size();
  size_t i = 0;
  // For the usual breaks, or an empty one, any CR, LF or CRLF ends a line, so a\r\nb\nc reads as
  // a, b and c whatever the setting.
  if (fLineBreak == "\n" || fLineBreak == "\r\n" || fLineBreak == "\r" || fLineBreak.empty()) {
    while (i < n) {
      size_t j = Value.find_first_of("\r\n", i);
      if (j == std::string::npos) j = n;
      Add(Value.substr(i, j - i));
      i = j + 1;
      // A CR directly followed by LF counts as one break. Text ending in a break adds no empty
      // last line, while a\n\nb keeps its empty middle line.
      if (j < n && Value[j] == '\r' && i < n && Value[i] == '\n') ++i;
    }
  } else {
    while (i < n) {
      // Any other LineBreak is matched literally, and only that sequence splits the text.
      size_t j = Value.find(fLineBreak, i);
      if (j == std::string::npos) j = n;
      Add(Value.substr(i, j - i));
      i = j < n ? j + fLineBreak.size() : n;
    }
  }
}

std::string TStrings::DelimitedTextWith(char delimiter, char quote, bool strict) const {
  int n = Count();
  // A single empty string becomes two quote characters, since empty text would read back as no
  // lines at all.
  if (n == 1 && Get(0).empty()) return std::string(2, quote);
  std::string r;
  for (int i = 0; i < n; ++i) {
    if (i > 0) r += delimiter;
    std::string s = Get(i);
    // An item needs quotes if it contains the quote or the delimiter, or, when not strict, any
    // blank. With a NUL quote character nothing is quoted.
    bool needsQuotes = quote != '\0' && std::any_of(s.begin(), s.end(), [&](char c) {
                         return c == quote || c == delimiter || (!strict && IsBlank(c));
                       });
    if (!needsQuotes) {
      r += s;
      continue;
    }
    r += quote;
    for (char c : s) {
      // Embedded quotes are doubled, so a"b is written as "a""b".
      if (c == quote) r += quote;
      r += c;
    }
    r += quote;
  }
  return r;
}

void TStrings::SetDelimitedTextWith(const std::string& value, char delimiter, char quote,
                                    bool strict) {
  TUpdateGuard g(this);
  Clear();
  const size_t n = value.size();
  size_t p = 0;
  // When not strict, blanks around items are skipped and also separate items, so a b,c reads as a,
  // b and c.
  auto skipBlanks = [&] {
    if (!strict)
      while (p < n && IsBlank(value[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string s;
    if (quote != '\0' && value[p] == quote) {
      ++p;
      while (p < n) {
        if (value[p] == quote) {
          // Inside a quoted item, a doubled quote stands for one quote and a single quote ends the
          // item. An unclosed item runs to the end of the text.
          if (p + 1 < n && value[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += value[p++];
      }
    } else {
      size_t start = p;
      while (p < n && value[p] != delimiter && (strict || !IsBlank(value[p]))) ++p;
      s.assign(value, start, p - start);
    }
    Add(s);
    skipBlanks();
    if (p < n && value[p] == delimiter) {
      // A delimiter at the very end adds an empty last item, so a, reads as a and an empty string.
      if (p + 1 == n) Add(std::string());
      ++p;
      skipBlanks();
    }
  }
}

std::string TStrings::DelimitedText() const {
  return DelimitedTextWith(fDelimiter, fQuoteChar, fStrictDelimiter);
}
void TStrings::SetDelimitedText(const std::string& Value) {
  SetDelimitedTextWith(Value, fDelimiter, fQuoteChar, fStrictDelimiter);
}
// CommaText always uses a comma, a double quote and non-strict parsing, ignoring the list's own
// settings.
std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }
void TStrings::SetCommaText(const std::string& Value) {
  SetDelimitedTextWith(Value, ',', '"', false);
}

// --- files and streams ---

void TStrings::LoadFromFile(const std::string& FileName) { SetText(TFile::ReadAllText(FileName)); }

// Reads from the stream's current position to its end, not from its beginning.
void TStrings::LoadFromStream(TStream* Stream) { SetText(DecodeText(Stream->ReadRest())); }

void TStrings::SaveToFile(const std::string& FileName) const {
  TFile::WriteAllText(FileName, Text());
}

// Writes Text() at the stream's position, so the current LineBreak and TrailingLineBreak settings
// apply.
void TStrings::SaveToStream(TStream* Stream) const { Stream->WriteBuffer(Text()); }

// --- updates ---

void TStrings::BeginUpdate() {
  // SetUpdateState is called only on the outermost BeginUpdate and on the EndUpdate that closes
  // it.
  if (fUpdateCount == 0) SetUpdateState(true);
  ++fUpdateCount;
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (fUpdateCount <= 0) return;
  if (--fUpdateCount == 0) SetUpdateState(false);
}

void TStrings::AssignTexts(const TStrings& Source) {
  // Copies the text-format settings only, not the lines.
  fDelimiter = Source.fDelimiter;
  fQuoteChar = Source.fQuoteChar;
  fNameValueSeparator = Source.fNameValueSeparator;
  fStrictDelimiter = Source.fStrictDelimiter;
  fTrailingLineBreak = Source.fTrailingLineBreak;
  fLineBreak = Source.fLineBreak;
}

void TStrings::Assign(TPersistent* Source) {
  // Assigning a list to itself does nothing; otherwise Clear would empty the source before it is
  // read.
  if (Source == this) return;
  // For a TStrings source, the list is cleared, the settings are copied and the strings and
  // objects are added within one update. Other sources go to the inherited Assign.
  if (auto* src = As<TStrings>(Source)) {
    TUpdateGuard g(this);
    Clear();
    AssignTexts(*src);
    AddStrings(src);
    return;
  }
  inherited::Assign(Source);
}

// ---------------------------------------------------------------------------
// TStringList

RTL_REGISTER(TStringList, "System.Classes") {
  b.property("Sorted", &TStringList::Sorted, &TStringList::SetSorted)
      .property("Duplicates", &TStringList::Duplicates, &TStringList::SetDuplicates)
      .property("CaseSensitive", &TStringList::CaseSensitive, &TStringList::SetCaseSensitive)
      .property("OwnsObjects", &TStringList::OwnsObjects, &TStringList::SetOwnsObjects)
      .as_public()
      .property("OnChange", &TStringList::OnChange)
      .property("OnChanging", &TStringList::OnChanging);
}

TStringList::~TStringList() {
  OnChange.Clear();
  OnChanging.Clear();
  // An owning list frees each remaining object; the items themselves go with the vector.
  if (fOwnsObjects)
    for (TItem& it : fItems) delete it.FObject;
}

std::string TStringList::Get(int Index) const {
  CheckIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)].FString;
}

// Unlike Get, this returns a reference into the items, valid until the list changes.
const std::string& TStringList::operator[](int Index) const {
  CheckIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)].FString;
}

void TStringList::Put(int Index, const std::string& S) {
  // A sorted list refuses Put and InsertObject, since a string at a chosen index could break the
  // order; Add places strings itself.
  if (fSorted) Error(SSortedListError, 0);
  CheckIndex(Index, Count());
  Changing();
  fItems[static_cast<size_t>(Index)].FString = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)].FObject;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index, Count());
  Changing();
  TObject*& slot = fItems[static_cast<size_t>(Index)].FObject;
  TObject* old = slot;
  slot = AObject;
  // The old object is freed only when the list owns objects and the same pointer is not being
  // stored again.
  if (fOwnsObjects && old != AObject) delete old;
  Changed();
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
  if (fSorted) Error(SSortedListError, 0);
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
  Changing();
  fItems.insert(fItems.begin() + Index, TItem{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, Count());
  Changing();
  TObject* obj = fItems[static_cast<size_t>(Index)].FObject;
  fItems.erase(fItems.begin() + Index);
  if (fOwnsObjects) delete obj;
  Changed();
}

void TStringList::Clear() {
  if (fItems.empty()) return;
  Changing();
  std::vector<TItem> old;
  // Swapping out first leaves the list empty before owned objects are deleted. Clearing an empty
  // list fires no events.
  old.swap(fItems);
  if (fOwnsObjects)
    for (TItem& it : old) delete it.FObject;
  Changed();
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  return fCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, TObject* AObject) {
  int index;
  if (!fSorted) {
    index = Count();
  } else {
    // Find returns the first equal entry or the insertion point. dupIgnore returns the existing
    // index without adding or storing AObject, and dupError raises. Otherwise the string goes
    // after all equal entries, so duplicates keep the order they were added in. Adding b to the
    // sorted a, c inserts it at index 1.
    if (Find(S, index)) {
      if (fDuplicates == dupIgnore) return index;
      if (fDuplicates == dupError) Error(SDuplicateString, 0);
    }
    index = UpperBound(S);
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Exchange(int Index1, int Index2) {
  int n = Count();
  CheckIndex(Index1, n);
  CheckIndex(Index2, n);
  Changing();
  std::swap(fItems[static_cast<size_t>(Index1)], fItems[static_cast<size_t>(Index2)]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  int n = Count();
  CheckIndex(CurIndex, n);
  CheckIndex(NewIndex, n);
  if (fSorted) Error(SSortedListError, 0);
  Changing();
  auto b = fItems.begin();
  // Rotation shifts the items in between. Moving 1 to 3 in a, b, c, d gives a, c, d, b, and moving
  // 3 to 1 gives a, d, b, c.
  if (CurIndex < NewIndex)
    std::rotate(b + CurIndex, b + CurIndex + 1, b + NewIndex + 1);
  else
    std::rotate(b + NewIndex, b + CurIndex, b + CurIndex + 1);
  Changed();
}

int TStringList::IndexOf(const std::string& S) const {
  // A sorted list is searched by binary search through Find; an unsorted one is searched linearly.
  if (!fSorted) return TStrings::IndexOf(S);
  int i;
  return Find(S, i) ? i : -1;
}

void TStringList::SetValues(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  // Unsorted lists, new names and deletions follow the base rules. The base Put would raise on a
  // sorted list, so changing an existing entry is done here.
  if (!fSorted || i < 0 || Value.empty()) {
    TStrings::SetValues(Name, Value);
    return;
  }
  // A sorted list moves the changed entry to its new place, keeping its object.
  TUpdateGuard g(this);
  std::string s = Name + NameValueSeparator() + Value;
  Changing();
  TItem item = std::move(fItems[static_cast<size_t>(i)]);
  fItems.erase(fItems.begin() + i);
  item.FString = std::move(s);
  int at = UpperBound(item.FString);
  fItems.insert(fItems.begin() + at, std::move(item));
  Changed();
}

bool TStringList::Find(const std::string& S, int& Index) const {
  // Binary search for the first item not less than S under CompareStrings, which needs the list
  // sorted by the same comparison. Index is set either way; searching for b in a, c gives index 1
  // and false.
  auto it = std::lower_bound(
      fItems.begin(), fItems.end(), S,
      [this](const TItem& a, const std::string& s) { return CompareStrings(a.FString, s) < 0; });
  Index = static_cast<int>(it - fItems.begin());
  return it != fItems.end() && CompareStrings(it->FString, S) == 0;
}

int TStringList::UpperBound(const std::string& S) const {
  // Finds the first item greater than S, so an insert lands after all entries equal to it.
  auto it = std::upper_bound(
      fItems.begin(), fItems.end(), S,
      [this](const std::string& s, const TItem& a) { return CompareStrings(s, a.FString) < 0; });
  return static_cast<int>(it - fItems.begin());
}

void TStringList::SortItems(const std::function<bool(const TItem&, const TItem&)>& less) {
  // Fewer than two items are already in order, so no events fire.
  if (fItems.size() < 2) return;
  Changing();
  // stable_sort stays inside the range even for a comparer that is not a
  // strict weak order.
  std::stable_sort(fItems.begin(), fItems.end(), less);
  Changed();
}

void TStringList::Sort() {
  // A sorted list is already in order. SetCaseSensitive clears fSorted briefly to force a new
  // sort.
  if (fSorted) return;
  SortItems(
      [this](const TItem& a, const TItem& b) { return CompareStrings(a.FString, b.FString) < 0; });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (fSorted || fItems.size() < 2 || !Compare) return;
  // Sorts a permutation of indices rather than the items, so Compare can read entries by index
  // from the list; the items are then moved into that order. Sorted lists, lists with fewer than
  // two items and an empty Compare are left as they are.
  std::vector<int> order(fItems.size());
  std::iota(order.begin(), order.end(), 0);
  // Compare sees the list unchanged while the permutation is sorted.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Compare(this, a, b) < 0; });
  Changing();
  std::vector<TItem> sorted;
  sorted.reserve(fItems.size());
  for (int i : order) sorted.push_back(std::move(fItems[static_cast<size_t>(i)]));
  fItems.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (Value == fSorted) return;
  // Turning sorting on sorts first, while fSorted is still false; turning it off keeps the current
  // order.
  if (Value) Sort();
  fSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == fCaseSensitive) return;
  fCaseSensitive = Value;
  // A sorted list is sorted again under the new comparison.
  if (fSorted) {
    fSorted = false;
    Sort();
    fSorted = true;
  }
}

void TStringList::SetCapacity(int Value) {
  if (Value > Capacity()) fItems.reserve(static_cast<size_t>(Value));
}

void TStringList::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* src = As<TStringList>(Source)) {
    TUpdateGuard g(this);
    Clear();
    fCaseSensitive = src->fCaseSensitive;
    fDuplicates = src->fDuplicates;
    fSorted = src->fSorted;
    // Already in order under the same rule.
    bool sorted = fSorted;
    // With fSorted off during the copy, AddObject appends each line at the end instead of
    // searching for its place and applying the duplicate rule.
    fSorted = false;
    TStrings::Assign(Source);
    fSorted = sorted;
    return;
  }
  TStrings::Assign(Source);
}

void TStringList::SetUpdateState(bool Updating) {
  // This runs at the outermost BeginUpdate, before the counter rises, and after the last EndUpdate
  // lowers it to 0. At both points UpdateCount is 0, so Changing and Changed fire their events
  // once for the whole batch.
  if (Updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  // Inside an update, single changes fire nothing; the batch is announced through SetUpdateState.
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

}  // namespace rtl
