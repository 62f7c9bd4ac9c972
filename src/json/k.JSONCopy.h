// Token by token: reading a document through, and copying it from a reader
// to a writer.
#pragma once

#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"

namespace k {

// Reads one token t (the reader's Peek()) and drops it: names and texts
// decoded, numbers kept as their text. Returns false at the end of the document.
inline bool ConsumeToken(KJSONReader& r, KJSONToken t) {
  switch (t) {
    case jstoBeginObject:
      r.ReadBeginObject();
      break;
    case jstoEndObject:
      r.ReadEndObject();
      break;
    case jstoBeginArray:
      r.ReadBeginArray();
      break;
    case jstoEndArray:
      r.ReadEndArray();
      break;
    case jstoName:
      r.ReadName();
      break;
    case jstoBoolean:
      r.ReadBoolean();
      break;
    case jstoNull:
      r.ReadNull();
      break;
    case jstoText:
    case jstoNumber:
      r.ReadString();
      break;
    case jstoEOF:
      return false;
  }
  return true;
}

// Moves one token t (the reader's Peek()) from r to w without changing the
// data: texts decoded and escaped again, numbers as the text they were read
// from. Returns false at the end of the document, leaving the writer open.
inline bool CopyToken(KJSONReader& r, KJSONWriter& w, KJSONToken t) {
  switch (t) {
    case jstoBeginObject:
      r.ReadBeginObject();
      w.WriteBeginObject();
      break;
    case jstoEndObject:
      r.ReadEndObject();
      w.WriteEndObject();
      break;
    case jstoBeginArray:
      r.ReadBeginArray();
      w.WriteBeginArray();
      break;
    case jstoEndArray:
      r.ReadEndArray();
      w.WriteEndArray();
      break;
    case jstoName:
      w.WriteName(r.ReadName());
      break;
    case jstoBoolean:
      w.WriteBoolean(r.ReadBoolean());
      break;
    case jstoNull:
      r.ReadNull();
      w.WriteNull();
      break;
    case jstoText:
      w.WriteString(r.ReadString());
      break;
    case jstoNumber:
      // The token's own text: converting through a double would round
      // 17-digit values, turn -0 into 0 and fail on 1e400.
      w.WriteNumberText(r.ReadNumberText());
      break;
    case jstoEOF:
      return false;
  }
  return true;
}

// Copies every remaining token of r to w.
inline void CopyTokens(KJSONReader& r, KJSONWriter& w) {
  while (CopyToken(r, w, r.Peek())) {
  }
}

}  // namespace k
